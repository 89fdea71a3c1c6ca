// Multipart uploads that a restart cut off, or that the engine kept after a
// failure that may pass, as the upload journal kept them: read when the
// Transfer screen opens and whenever the engine keeps one, then resumed (by
// hand, or by itself for a kept one), discarded or started over. A resumed
// upload runs like any other (its reports reach the progress map and the
// history), so its row here goes as soon as the engine has taken it up.
// Records marked to be discarded (their abort did not reach the service) can
// only be discarded. Records without an upload id (the service never answered
// the upload's creation: Skiff was killed, or the answer lost) hold nothing to
// resume and are never rows: at start the engine aborts whatever their
// creation may have opened, and they go.
import { type ReadonlySignal, type Signal, signal } from '@preact/signals';
import type { SentUploads } from '../frame/sent';
import type { Database } from '../state/db';
import type { BucketRecord, InterruptedUpload, UploadProgress } from '../state/types';
import type { TransferLimits } from '../queue/limits';
import { bucketArgs, uploadArgs } from '../queue/queue';
import { type AutoResumeDeps, createAutoResume } from './autoResume';

/** The engine's error text for a file that is no longer the one recorded. */
export const FILE_CHANGED = 'the file has changed since the upload was interrupted';
/** The engine's error text for an upload the service no longer knows, whose object is not there either. */
export const UPLOAD_GONE = 'the upload no longer exists on the service';

export interface InterruptedRow {
  record: InterruptedUpload;
  /** The registered bucket it went to; without one it can only be discarded. */
  bucket: BucketRecord | undefined;
  /**
   * What the last press ran into; `fileChanged` and `gone` offer to start over;
   * `kept` is the failure the engine kept the upload after.
   */
  problem: { kind: 'resume' | 'discard' | 'fileChanged' | 'gone' | 'kept'; message: string } | null;
  /** A press is being answered. */
  busy: boolean;
  /** Skiff will resume it by itself. */
  autoResuming: boolean;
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
  /** Resuming kept uploads by itself: the setting, and timings for tests. Without it, never. */
  autoResume?: Omit<AutoResumeDeps, 'resume'>;
}

export interface Interrupted {
  rows: ReadonlySignal<InterruptedRow[]>;
  load(): Promise<void>;
  /** The engine kept this item's upload after a failure that may pass: its row comes (back). */
  kept(report: UploadProgress): Promise<void>;
  /**
   * Tries again to discard the uploads marked to be discarded, where their bucket is known, and has the
   * engine abort what unanswered creations may have opened (records of a gone bucket are forgotten).
   */
  discardMarked(): Promise<void>;
  resume(fileId: string): Promise<void>;
  discard(fileId: string): Promise<void>;
  startOver(fileId: string): Promise<void>;
}

/** Bytes the confirmed parts hold, for the row's progress. */
export function bytesHeld(record: InterruptedUpload): number {
  return Math.min(record.size, record.parts.length * record.partSize);
}

/** The service never answered this record's creation (yet): there is no upload id to resume or abort. */
export const isUnanswered = (record: InterruptedUpload) => !record.uploadId;

function message(err: unknown): string {
  return err instanceof Error ? err.message : String(err);
}

const problemKind = (text: string, kind: 'resume' | 'discard') =>
  text === FILE_CHANGED ? 'fileChanged' : text === UPLOAD_GONE ? 'gone' : kind;

export function createInterrupted({ db, invoke, running, sent, log = console.error, limits, autoResume }: InterruptedDeps): Interrupted {
  const rows: Signal<InterruptedRow[]> = signal([]);
  /** Records whose creation was never answered, as last read, with their bucket. */
  let unanswered: Array<{ record: InterruptedUpload; bucket: BucketRecord | undefined }> = [];
  /** Items of this session the engine kept, with the failure it kept them after. */
  const keptNow = new Map<string, string>();
  const find = (fileId: string) => rows.peek().find((row) => row.record.fileId === fileId);
  const patch = (fileId: string, change: Partial<InterruptedRow>) =>
    (rows.value = rows.peek().map((row) => (row.record.fileId === fileId ? { ...row, ...change } : row)));
  const remove = (fileId: string) => (rows.value = rows.peek().filter((row) => row.record.fileId !== fileId));

  /** Runs a press on a row that is not already busy; its failure is kept on the row. True when it went through. */
  async function press(fileId: string, kind: 'resume' | 'discard', work: (row: InterruptedRow) => Promise<void>) {
    const row = find(fileId);
    if (!row || row.busy) return false;
    patch(fileId, { busy: true, problem: null, autoResuming: false });
    try {
      await work(row);
      keptNow.delete(fileId);
      remove(fileId);
      return true;
    } catch (err) {
      const text = message(err);
      log(`skiff: ${kind} of ${fileId} failed:`, text);
      patch(fileId, { busy: false, problem: { kind: problemKind(text, kind), message: text } });
      return false;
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

  const resumeRow = (fileId: string) =>
    press(fileId, 'resume', async ({ record, bucket }) => {
      if (!bucket) throw new Error('no bucket');
      if (record.discard) throw new Error('to be discarded');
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
    });

  const auto = autoResume ? createAutoResume({ ...autoResume, resume: resumeRow }) : null;

  /** Reads the records again; rows already shown keep what their presses ran into. */
  async function load() {
    const runningThen = new Set(running.peek().keys());
    const [records, buckets] = await Promise.all([db.uploads.list(), db.buckets.list()]);
    const runningNow = running.peek();
    const shown = new Map(rows.peek().map((row) => [row.record.fileId, row]));
    const bucketOf = (record: InterruptedUpload) =>
      buckets.find((bucket) => record.bucketId !== null && bucket.id === record.bucketId);
    // An item of this session is never interrupted, unless the engine kept it: its record may just not be gone yet.
    const ofEarlier = records.filter(
      ({ fileId }) => !runningThen.has(fileId) && !runningNow.has(fileId) && (!sent?.wasSent(fileId) || keptNow.has(fileId)),
    );
    unanswered = ofEarlier.filter(isUnanswered).map((record) => ({ record, bucket: bucketOf(record) }));
    rows.value = ofEarlier
      .filter((record) => !isUnanswered(record))
      .map((record) => {
        const failure = keptNow.get(record.fileId);
        return {
          problem: failure === undefined ? null : { kind: 'kept' as const, message: failure },
          busy: false,
          autoResuming: false,
          ...shown.get(record.fileId),
          record,
          bucket: bucketOf(record),
        };
      });
  }

  const stopAuto = (fileId: string) => {
    auto?.stop(fileId);
    if (find(fileId)?.autoResuming) patch(fileId, { autoResuming: false });
  };

  return {
    rows,
    load,
    async kept(report) {
      const { error } = report.status as { error: { message: string } };
      keptNow.set(report.fileId, error.message);
      const shown = find(report.fileId);
      if (shown) patch(report.fileId, { problem: { kind: 'kept', message: error.message } });
      await load();
      if (!find(report.fileId)) return;
      auto?.kept(report.fileId);
      patch(report.fileId, { autoResuming: auto?.nextTry(report.fileId) !== undefined });
    },
    async discardMarked() {
      await load();
      for (const row of rows.peek()) if (row.record.discard && row.bucket) await press(row.record.fileId, 'discard', abort);
      for (const { record, bucket } of unanswered) {
        try {
          // The engine ends the record once nothing its creation opened is left; without the bucket nothing can be asked.
          if (!bucket) await db.uploads.delete(record.fileId);
          else await invoke('r2_discard_upload', { ...bucketArgs(bucket), fileId: record.fileId, key: record.key, intended: record.intended ?? record.timestamp * 1000 });
        } catch (err) {
          log(`skiff: the unanswered upload ${record.fileId} is left for the next start:`, message(err));
        }
      }
    },
    resume: async (fileId) => {
      stopAuto(fileId);
      await resumeRow(fileId);
    },
    discard: async (fileId) => {
      stopAuto(fileId);
      await press(fileId, 'discard', abort);
    },
    startOver: async (fileId) => {
      stopAuto(fileId);
      await press(fileId, 'resume', async (row) => {
        const { record, bucket } = row;
        if (!bucket) throw new Error('no bucket');
        await abort(row);
        const file = { id: record.fileId, type: 'file' as const, source: { filePath: record.path }, remoteFilename: record.key, remoteFilenamePrefix: '' };
        await send(bucket, record, 'r2_upload', { ...uploadArgs(bucket, [file]), ...limits?.() });
      });
    },
  };
}
