// What a finished item's history record keeps so that it can be sent again,
// and whether its row offers Retry.
import type { SentUploads } from './sent';
import type { BucketRecord, HistoryRecord, RetrySource, UploadProgress } from '../state/types';

/** Content up to this many UTF-8 bytes is kept with the record; larger content only for the session. */
export const MAX_KEPT_CONTENT = 1_048_576;

function contentBytes(content: string): number {
  return new TextEncoder().encode(content).length;
}

/**
 * The history record of an item's final report, and the source to keep beside
 * it: a file's path always, content while it is at most 1 MiB. A succeeded
 * item is never sent again, so nothing is kept for it: a batch of texts would
 * otherwise hand all of its content to the store a second time.
 */
export function historyEntry(report: UploadProgress, source: RetrySource | undefined): { record: HistoryRecord; source?: RetrySource } {
  if (!source || report.status === 'success') return { record: report };
  const kept = 'filePath' in source.source || contentBytes(source.source.fileContent) <= MAX_KEPT_CONTENT;
  return kept ? { record: { ...report, retry: 'kept' }, source } : { record: { ...report, retry: 'session' } };
}

export type RetryOffer = 'retry' | 'notAfterRestart' | 'none';

/** Whether a finished row offers Retry: failed or cancelled, with a source to send from and its bucket. */
export function retryOffer(
  record: HistoryRecord,
  kind: string,
  bucket: BucketRecord | undefined,
  sent: Pick<SentUploads, 'sourceOf'>,
): RetryOffer {
  if ((kind !== 'error' && kind !== 'cancelled') || !bucket || !record.retry) return 'none';
  if (record.retry === 'session' && !sent.sourceOf(record.fileId)) return 'notAfterRestart';
  return 'retry';
}
