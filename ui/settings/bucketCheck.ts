// Check in the add-bucket dialog: the form's record sent to the engine, busy
// while it runs; a pass lets Save in, a failure shows the engine's text and,
// where one fits, a plainer word under it.
import { batch, signal } from '@preact/signals';
import type { AppState } from '../state/appState';
import type { BucketRecord } from '../state/types';
import { type CheckResult, explainCheck } from '../buckets/explain';
import type { Texts } from '../texts';
import { CHECKED_FIELDS } from './bucketFields';
import type { BucketForm } from './bucketForm';

const errorText = (err: unknown) => (typeof err === 'string' ? err : err instanceof Error ? err.message : String(err));

export interface CheckDeps {
  state: AppState;
  /** The engine's `r2_ping`: resolves when the bucket is reachable, rejects with its error text. */
  ping(record: BucketRecord): Promise<unknown>;
  /** The engine's `r2_check`: what went wrong, in parts; absent where nothing explains failures. */
  check?(record: BucketRecord): Promise<CheckResult>;
  /** The text table in force when an explanation arrives. */
  texts?: () => Texts;
}

/** `session`: the dialog's openings so far; an answer for an earlier one is dropped. */
export function createBucketCheck({ form, verified, placeIsUsable }: BucketForm, session: () => number, { state, ping, check: explainFailure, texts }: CheckDeps) {
  const checking = signal(false);
  const checkError = signal('');
  const checkExplanation = signal('');

  return {
    checking,
    checkError,
    checkExplanation,

    async check(): Promise<void> {
      if (checking.value) return;
      if (!placeIsUsable()) return;
      const opened = session();
      const sent = form.value;
      batch(() => {
        checking.value = true;
        checkError.value = '';
        checkExplanation.value = '';
      });
      try {
        await ping(sent);
        if (opened !== session()) return;
        // Fields changed while the check ran were not what passed.
        verified.value = CHECKED_FIELDS.every((name) => form.value[name] === sent[name]);
        state.showAlert('success');
      } catch (err) {
        if (opened !== session()) return;
        batch(() => {
          verified.value = false;
          checkError.value = errorText(err);
        });
        // The engine's text stays as it is; a plainer word follows under it when one fits.
        if (explainFailure && texts) {
          const result = await explainFailure(sent).catch((why: unknown) => {
            console.error('skiff: r2_check failed', why);
            return null;
          });
          if (result && opened === session()) checkExplanation.value = explainCheck(result, texts());
        }
      } finally {
        if (opened === session()) checking.value = false;
      }
    },
  };
}
