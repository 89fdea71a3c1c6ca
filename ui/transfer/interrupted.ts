// Multipart uploads that a restart cut off, as the upload journal kept them:
// read when the Transfer screen opens, then resumed, discarded or started over.
// A resumed upload runs like any other (its reports reach the progress map and
// the history), so its row here goes as soon as the engine has taken it up.
import { type ReadonlySignal, type Signal, signal } from '@preact/signals';
import type { SentUploads } from '../frame/sent';
import type { Database } from '../state/db';
import type { BucketRecord, InterruptedUpload, UploadProgress } from '../state/types';
import type { TransferLimits } from '../upload/limits';
import { bucketArgs, uploadArgs } from '../upload/queue';

/** The engine's error text for a file that is no longer the one recorded. */
export const FILE_CHANGED = 'the file has changed since the upload was interrupted';

export interface InterruptedRow {
  record: InterruptedUpload;
  /** The registered bucket it went to; without one it can only be discarded. */
  bucket: BucketRecord | undefined;
  /** What the last press ran into; `fileChanged` offers to start over. */
  problem: { kind: 'resume' | 'discard' | 'fileChanged'; message: string } | null;
  /** A press is being answered. */
  busy: boolean;
}

export interface InterruptedDeps {
  db: Pick<Database, 'buckets' | 'uploads'>;
  invoke: <T>(command: string, args?: object) => Promise<T>;
  /** Items running now also have a journal record; they are not interrupted. */
  running: ReadonlySignal<ReadonlyMap<string, UploadProgress>>;
  /** Resumed and restarted items are remembered with their bucket, like an Upload press. */
  sent?: SentUploads;
  log?: (...args: unknown[]) => void;
  /** The Transfers settings sent with a resumed or restarted item; without them the engine's defaults. */
  limits?: () => TransferLimits;
}

export interface Interrupted {
  rows: ReadonlySignal<InterruptedRow[]>;
  load(): Promise<void>;
  resume(fileId: string): Promise<void>;
  discard(fileId: string): Promise<void>;
  startOver(fileId: string): Promise<void>;
}

/** Bytes the confirmed parts hold, for the row's progress. */
export function bytesHeld(record: InterruptedUpload): number {
  return Math.min(record.size, record.parts.length * record.partSize);
}

function message(err: unknown): string {
  return err instanceof Error ? err.message : String(err);
}

export function createInterrupted({ db, invoke, running, sent, log = console.error, limits }: InterruptedDeps): Interrupted {
  const rows: Signal<InterruptedRow[]> = signal([]);
  const find = (fileId: string) => rows.peek().find((row) => row.record.fileId === fileId);
  const patch = (fileId: string, change: Partial<InterruptedRow>) =>
    (rows.value = rows.peek().map((row) => (row.record.fileId === fileId ? { ...row, ...change } : row)));
  const remove = (fileId: string) => (rows.value = rows.peek().filter((row) => row.record.fileId !== fileId));

  /** Runs a press on a row that is not already busy; its failure is kept on the row. */
  async function press(fileId: string, kind: 'resume' | 'discard', work: (row: InterruptedRow) => Promise<void>) {
    const row = find(fileId);
    if (!row || row.busy) return;
    patch(fileId, { busy: true, problem: null });
    try {
      await work(row);
      remove(fileId);
    } catch (err) {
      const text = message(err);
      log(`skiff: ${kind} of ${fileId} failed:`, text);
      patch(fileId, { busy: false, problem: { kind: text === FILE_CHANGED ? 'fileChanged' : kind, message: text } });
    }
  }

  /** Aborts the upload on the service (when its bucket is known) and forgets the record. */
  async function abort(row: InterruptedRow) {
    const { record, bucket } = row;
    if (!bucket) return db.uploads.delete(record.fileId);
    await invoke('r2_discard_upload', {
      ...bucketArgs(bucket),
      fileId: record.fileId,
      key: record.key,
      uploadId: record.uploadId,
    });
  }

  /** Hands one item to the engine as an Upload press of its own. */
  async function send(bucket: BucketRecord, record: InterruptedUpload, command: string, args: object) {
    const source = { type: 'file' as const, source: { filePath: record.path } };
    const item = sent?.add(bucket, [{ id: record.fileId, key: record.key, source }]);
    try {
      await invoke(command, args);
    } catch (err) {
      if (item) sent?.drop(item);
      throw err;
    }
  }

  return {
    rows,
    async load() {
      const runningThen = new Set(running.peek().keys());
      const [records, buckets] = await Promise.all([db.uploads.list(), db.buckets.list()]);
      const runningNow = running.peek();
      rows.value = records
        // An item of this session is never interrupted: its record may just not be gone yet.
        .filter((record) => !runningThen.has(record.fileId) && !runningNow.has(record.fileId) && !sent?.wasSent(record.fileId))
        .map((record) => ({
          record,
          bucket: buckets.find((bucket) => record.bucketId !== null && bucket.id === record.bucketId),
          problem: null,
          busy: false,
        }));
    },
    resume: (fileId) =>
      press(fileId, 'resume', async ({ record, bucket }) => {
        if (!bucket) throw new Error('no bucket');
        const { fileId: id, path, key, uploadId, size, modified, partSize } = record;
        await send(bucket, record, 'r2_resume_upload', {
          ...bucketArgs(bucket),
          fileId: id,
          path,
          key,
          uploadId,
          size,
          modified,
          partSize,
          ...limits?.(),
        });
      }),
    discard: (fileId) => press(fileId, 'discard', abort),
    startOver: (fileId) =>
      press(fileId, 'resume', async (row) => {
        const { record, bucket } = row;
        if (!bucket) throw new Error('no bucket');
        await abort(row);
        const file = { id: record.fileId, type: 'file' as const, source: { filePath: record.path }, remoteFilename: record.key, remoteFilenamePrefix: '' };
        await send(bucket, record, 'r2_upload', { ...uploadArgs(bucket, [file]), ...limits?.() });
      }),
  };
}
