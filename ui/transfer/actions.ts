// What a Transfer row can do beyond copying its link: stop a running item,
// open a finished one's link in the browser, delete its object from the bucket,
// remove rows from the history.
import type { Question } from '../frame/confirm';
import { type LinkDeps, linkOf, linkSettings } from '../links/copy';
import type { AppState } from '../state/appState';
import type { Database } from '../state/db';
import type { BucketRecord, HistoryRecord } from '../state/types';
import type { Texts } from '../texts';
import { engineText } from '../texts/engineTexts';
import { serviceArgs } from '../state/provider';

type Invoke = <T>(command: string, args?: object) => Promise<T>;

/** Stops running items; each ends as "Cancelled" through its own report. */
export async function cancelItems(fileIds: readonly string[], invoke: Invoke): Promise<void> {
  await Promise.all(
    fileIds.map((fileId) =>
      invoke('r2_cancel_upload', { fileId }).catch((err: unknown) => console.error(`skiff: ${fileId} could not be cancelled`, err)),
    ),
  );
}

/** Opens the object's link (public or presigned) with the system's browser. */
export async function openLink(
  record: HistoryRecord,
  bucket: BucketRecord | undefined,
  deps: LinkDeps & { open: (url: string) => void; texts: () => Texts },
): Promise<void> {
  try {
    const link = await linkOf({ key: record.filename, bucket, recordedUrl: record.url }, deps.presign, linkSettings(deps.state).validity);
    deps.open(link.url);
  } catch (err) {
    console.error('skiff: the link could not be made', err);
    deps.state.showAlert(deps.texts().transfer.actions.openFailed);
  }
}

export interface DeleteDeps {
  state: AppState;
  invoke: Invoke;
  history: Pick<Database['history'], 'put'>;
  ask: (question: Question) => Promise<boolean>;
  texts: () => Texts;
}

/**
 * Deletes the object from its bucket after the user confirms. The row stays
 * in the history marked deleted, and offers no link any more. Answers whether
 * the object was deleted.
 */
export async function deleteFromBucket(record: HistoryRecord, bucket: BucketRecord, deps: DeleteDeps): Promise<boolean> {
  const t = deps.texts().transfer.actions;
  const text = t.deleteQuestion.replace('{key}', record.filename).replace('{bucket}', bucket.bucketName);
  if (!(await deps.ask({ text, yes: t.deleteYes, no: t.deleteNo }))) return false;
  const { accountId, accessKey, secretKey, bucketName } = bucket;
  try {
    await deps.invoke('r2_delete_object', { bucketName, accountId, accessKey, secretKey, ...serviceArgs(bucket), key: record.filename });
  } catch (err) {
    deps.state.showAlert(`${t.deleteFailed}${engineText(deps.texts(), typeof err === 'string' ? err : String(err))}`);
    return false;
  }
  await deps.history.put({ ...record, deleted: true }).catch((err: unknown) => console.error('skiff: the deletion was not recorded', err));
  return true;
}

export interface HistoryDeps {
  state: Pick<AppState, 'showAlert'>;
  history: Pick<Database['history'], 'delete' | 'clear'>;
  ask: (question: Question) => Promise<boolean>;
  texts: () => Texts;
}

/** Removes one finished row from the history (its object stays). Answers whether it went. */
export async function removeFromHistory(record: HistoryRecord, deps: Omit<HistoryDeps, 'ask'>): Promise<boolean> {
  try {
    await deps.history.delete(record.fileId);
    return true;
  } catch (err) {
    deps.state.showAlert(`${deps.texts().transfer.actions.removeFailed}${String(err)}`);
    return false;
  }
}

/** Removes every finished item from the history after the user confirms. Answers whether it was cleared. */
export async function clearHistory(deps: HistoryDeps): Promise<boolean> {
  const t = deps.texts().transfer.actions;
  if (!(await deps.ask({ text: t.clearQuestion, yes: t.clearYes, no: t.clearNo }))) return false;
  try {
    await deps.history.clear();
    return true;
  } catch (err) {
    deps.state.showAlert(`${t.clearFailed}${String(err)}`);
    return false;
  }
}
