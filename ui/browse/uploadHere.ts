// Files dropped on (or picked from) the Browse screen go to the folder shown,
// through the normal upload: pictures prepared as Settings say, progress on
// the Transfer screen. The listing is read again once they have all ended.
import type { Bridge } from '../bridge/bridge';
import { isRunning } from '../frame/status';
import type { BucketRecord, UploadItem } from '../state/types';
import { type FileListing, fileItem } from '../queue/intake';

export interface UploadHereDeps {
  invoke: Bridge['invoke'];
  listen: Bridge['listen'];
  /** Hands the items to the upload for `bucket`; answers whether they went. */
  submit: (bucket: BucketRecord, items: UploadItem[]) => Promise<boolean>;
  /** Every item has ended (uploaded, failed or cancelled). */
  ended: () => void;
  separator?: string;
}

/** A folder shown ("photos/") as the queue's prefix, which the key joins with a "/" of its own. */
export function queuePrefix(prefix: string): string {
  return prefix.endsWith('/') ? prefix.slice(0, -1) : prefix;
}

/**
 * Waits for `upload-progress` reports that end every one of `ids`; answers
 * their final statuses. Listens from the call on: start it before the upload.
 */
export function whenEnded(listen: Bridge['listen'], ids: readonly string[]): { ended: Promise<Map<string, unknown>>; stop: () => void } {
  const waiting = new Set(ids);
  const statuses = new Map<string, unknown>();
  let stop = () => {};
  const ended = new Promise<Map<string, unknown>>((resolve) => {
    stop = listen('upload-progress', (payload) => {
      const { fileId, status } = (payload ?? {}) as { fileId?: unknown; status?: unknown };
      if (typeof fileId !== 'string' || !waiting.has(fileId) || isRunning(status)) return;
      waiting.delete(fileId);
      statuses.set(fileId, status);
      if (waiting.size > 0) return;
      stop();
      resolve(statuses);
    });
  });
  return { ended, stop: () => stop() };
}

/** The queue items for `paths`, their keys below `prefix`; answers them once handed over, else an empty list. */
export async function uploadHere(paths: readonly string[], bucket: BucketRecord, prefix: string, deps: UploadHereDeps): Promise<UploadItem[]> {
  // Asked with reportSkipped, the answer is {files, skipped}; what a folder could not give is left out.
  const listed = await Promise.all(paths.map((path) => deps.invoke<FileListing>('get_file_details', { path, reportSkipped: true })));
  const items = listed
    .flatMap((listing) => listing.files)
    .map((detail) => ({ ...fileItem(detail, deps.separator), remoteFilenamePrefix: queuePrefix(prefix) }));
  if (items.length === 0) return [];
  // Listening first: a small file can end before the call returns.
  const { ended, stop } = whenEnded(deps.listen, items.map((item) => item.id));
  void ended.then(deps.ended);
  if (await deps.submit(bucket, items)) return items;
  stop();
  return [];
}
