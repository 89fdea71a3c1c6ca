// What each Upload press sent: the bucket of every item, so that its reports
// and its history record can name it, and which items of the press are still
// running, so that the press's end can be told (the engine has no batch event).
// What each item was sent from is remembered for the session, for Retry.
import type { BucketRecord, RetrySource, UploadProgress } from '../state/types';
import { isKept } from './status';

export interface UploadPress {
  bucket: BucketRecord;
  /** Object key of each item, in queue order. */
  keys: ReadonlyMap<string, string>;
  /** Items whose final report said "success". */
  succeeded: ReadonlySet<string>;
}

export interface SentUploads {
  /** Called before the engine is asked, since reports may arrive before its answer. */
  add(bucket: BucketRecord, items: ReadonlyArray<{ id: string; key: string; source?: RetrySource }>): UploadPress;
  /** The engine refused the press: nothing of it will report. */
  drop(press: UploadPress): void;
  bucketIdOf(fileId: string): number | undefined;
  /** Whether this session sent the item at all, running or ended. */
  wasSent(fileId: string): boolean;
  /** What the item was last sent from in this session. */
  sourceOf(fileId: string): RetrySource | undefined;
  /**
   * Takes a final report; answers its press when it was the press's last
   * running item, unless every item of the press ended kept for Resume (a
   * resume that found the service still out of reach): such a press has not
   * ended for the user.
   */
  ended(report: UploadProgress): UploadPress | null;
}

interface Press extends UploadPress {
  running: Set<string>;
  succeeded: Set<string>;
  kept: number;
}

export function createSentUploads(): SentUploads {
  const byItem = new Map<string, Press>();
  const everSent = new Set<string>();
  const sources = new Map<string, RetrySource>();
  return {
    add(bucket, items) {
      const press: Press = {
        bucket,
        keys: new Map(items.map((item) => [item.id, item.key])),
        running: new Set(items.map((item) => item.id)),
        succeeded: new Set(),
        kept: 0,
      };
      // An id sent again belongs to its newest press from now on.
      for (const id of press.running) byItem.get(id)?.running.delete(id);
      for (const id of press.running) byItem.set(id, press);
      for (const id of press.running) everSent.add(id);
      for (const item of items) if (item.source) sources.set(item.id, item.source);
      return press;
    },
    drop(press) {
      for (const id of press.keys.keys()) {
        if (byItem.get(id) !== press) continue;
        byItem.delete(id);
        everSent.delete(id);
      }
    },
    wasSent(fileId) {
      return everSent.has(fileId);
    },
    sourceOf: (fileId) => sources.get(fileId),
    bucketIdOf(fileId) {
      return byItem.get(fileId)?.bucket.id;
    },
    ended(report) {
      const press = byItem.get(report.fileId);
      if (!press?.running.delete(report.fileId)) return null;
      byItem.delete(report.fileId);
      if (report.status === 'success') press.succeeded.add(report.fileId);
      if (isKept(report.status)) press.kept += 1;
      return press.running.size === 0 && press.kept < press.keys.size ? press : null;
    },
  };
}

/** The one instance of the program. */
export const sentUploads: SentUploads = createSentUploads();
