// Sending a failed or cancelled item again, through the same path as an Upload press
// (same key, same bucket, same fileId), so progress, history and the copying
// of links at the press's end work as for any other upload.
import type { SentUploads } from '../frame/sent';
import type { AppState } from '../state/appState';
import type { Database } from '../state/db';
import type { BucketRecord, HistoryRecord, RetrySource } from '../state/types';
import type { Texts } from '../texts';
import type { TransferLimits } from '../queue/limits';
import { uploadArgs } from '../queue/queue';

export interface RetryDeps {
  state: Pick<AppState, 'showAlert'>;
  invoke: <T>(command: string, args?: object) => Promise<T>;
  history: Pick<Database['history'], 'source'>;
  sent: SentUploads;
  texts: () => Texts;
  /** The Transfers settings, sent as with an Upload press. */
  limits?: () => TransferLimits;
}

/** Hands the item to the engine again; answers whether it was taken. Failures end in an alert. */
export async function retryItem(record: HistoryRecord, bucket: BucketRecord, deps: RetryDeps): Promise<boolean> {
  const failed = (why: unknown) => {
    console.error(`skiff: retry of ${record.fileId} failed:`, why);
    deps.state.showAlert(`${deps.texts().transfer.actions.retryFailed}${typeof why === 'string' ? why : String(why)}`);
    return false;
  };
  let source: RetrySource | undefined;
  try {
    source = deps.sent.sourceOf(record.fileId) ?? (await deps.history.source(record.fileId));
  } catch (err) {
    return failed(err);
  }
  if (!source) return failed(deps.texts().transfer.actions.retryNoSource);
  const item = { id: record.fileId, type: source.type, source: source.source, remoteFilename: record.filename, remoteFilenamePrefix: '' };
  const press = deps.sent.add(bucket, [{ id: record.fileId, key: record.filename, source }]);
  try {
    await deps.invoke('r2_upload', { ...uploadArgs(bucket, [item]), ...deps.limits?.() });
  } catch (err) {
    deps.sent.drop(press);
    return failed(err);
  }
  return true;
}
