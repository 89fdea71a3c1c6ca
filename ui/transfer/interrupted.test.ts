import { signal } from '@preact/signals';
import { describe, expect, it, vi } from 'vitest';
import { createSentUploads } from '../frame/sent';
import type { BucketRecord, InterruptedUpload, UploadProgress } from '../state/types';
import { memoryDb } from '../testing/fakes';
import { FILE_CHANGED, UPLOAD_GONE, bytesHeld, createInterrupted } from './interrupted';
import type { TransferLimits } from '../queue/limits';

const bucket = (id: number, customDomain = ''): BucketRecord => ({
  id,
  type: 'r2',
  bucketName: `bucket${id}`,
  accountId: `acct${id}`,
  accessKey: `key${id}`,
  secretKey: `secret${id}`,
  customDomain,
  s3Api: '',
});

const record = (fileId: string, bucketId: number | null, parts = 2): InterruptedUpload => ({
  fileId,
  bucketId,
  key: `big/${fileId}.bin`,
  path: `/data/${fileId}.bin`,
  size: 314_572_800,
  modified: '1700000000123456789',
  partSize: 5_242_880,
  uploadId: `upload-${fileId}`,
  timestamp: 1_700_000_000,
  parts: Array.from({ length: parts }, (_, i) => ({ partNumber: i + 1, etag: `"e${i + 1}"` })),
});

const runningReport = (fileId: string): UploadProgress => ({
  fileId,
  filename: fileId,
  url: '',
  status: { uploading: { progress: 0.5, bytesUploaded: 1, totalBytes: 2, speed: 1 } },
  timestamp: 1,
});

/** Timers run by hand, and a clock that moves with them. */
function manualTimers() {
  const due: Array<{ at: number; run: () => void }> = [];
  const clock = { now: 1_000_000 };
  return {
    clock,
    due,
    deps: {
      now: () => clock.now,
      random: () => 0.5,
      setTimer: (run: () => void, ms: number) => {
        const timer = { at: clock.now + ms, run };
        due.push(timer);
        return timer;
      },
      clearTimer: (timer: unknown) => void due.splice(due.indexOf(timer as (typeof due)[number]), 1),
    },
    /** Runs the next timer, moving the clock to it; its wait in ms. */
    async next() {
      const timer = due.shift();
      if (!timer) return undefined;
      const waited = timer.at - clock.now;
      clock.now = timer.at;
      timer.run();
      await new Promise((resolve) => setTimeout(resolve, 0));
      return waited;
    },
  };
}

const keptReport = (fileId: string, message = 'dispatch failure'): UploadProgress => ({
  fileId,
  filename: `big/${fileId}.bin`,
  url: '',
  status: { error: { message, code: 'UPLOAD_ERROR', resumable: true } },
  timestamp: 1,
});

async function setUp(
  records: InterruptedUpload[],
  {
    running = [] as string[],
    limits = undefined as (() => TransferLimits) | undefined,
    autoResume = undefined as Parameters<typeof createInterrupted>[0]['autoResume'],
  } = {},
) {
  const store = memoryDb();
  await store.db.buckets.put(bucket(1, 'https://cdn.example'));
  for (const r of records) store.uploads.set(r.fileId, r);
  const invoke = vi.fn(async (_command: string, _args?: object): Promise<unknown> => null);
  const sent = createSentUploads();
  const log = vi.fn();
  const progress = signal<ReadonlyMap<string, UploadProgress>>(new Map(running.map((id) => [id, runningReport(id)])));
  const interrupted = createInterrupted({
    db: store.db,
    invoke: invoke as <T>(command: string, args?: object) => Promise<T>,
    running: progress,
    sent,
    log,
    limits,
    autoResume,
  });
  await interrupted.load();
  const ids = () => interrupted.rows.value.map((row) => row.record.fileId);
  return { store, invoke, sent, interrupted, ids, log };
}

describe('interrupted uploads', () => {
  it('are read with their bucket; uploads running now are not interrupted', async () => {
    const { interrupted, ids } = await setUp([record('a', 1), record('gone', 9), record('none', null), record('live', 1)], {
      running: ['live'],
    });
    expect(ids()).toEqual(['a', 'gone', 'none']);
    expect(interrupted.rows.value.map((row) => row.bucket?.id)).toEqual([1, undefined, undefined]);
    expect(bytesHeld(record('x', 1, 3))).toBe(15_728_640);
    expect(bytesHeld({ ...record('x', 1, 3), size: 11_000_000 })).toBe(11_000_000);
  });

  it('an item sent in this session is never interrupted, even while its record has not gone yet', async () => {
    const { sent, interrupted, ids } = await setUp([record('old', 1), record('just-ended', 1)]);
    sent.add(bucket(1, ''), [{ id: 'just-ended', key: 'k' }]);
    sent.ended({ fileId: 'just-ended', filename: 'k', url: '', status: 'success', timestamp: 1 });
    await interrupted.load();
    expect(ids()).toEqual(['old']);
    // A press the engine refused sent nothing.
    sent.drop(sent.add(bucket(1, ''), [{ id: 'old', key: 'k' }]));
    await interrupted.load();
    expect(ids()).toEqual(['old']);
  });

  it('resume with the bucket keys and the record, then leave the list', async () => {
    const { interrupted, invoke, sent, ids } = await setUp([record('a', 1), record('b', 1)]);
    await interrupted.resume('a');
    expect(invoke).toHaveBeenCalledWith('r2_resume_upload', {
      bucketName: 'bucket1',
      accountId: 'acct1',
      accessKey: 'key1',
      secretKey: 'secret1',
      domain: 'https://cdn.example',
      bucketId: 1,
      fileId: 'a',
      path: '/data/a.bin',
      key: 'big/a.bin',
      uploadId: 'upload-a',
      size: 314_572_800,
      modified: '1700000000123456789',
      partSize: 5_242_880,
    });
    expect(ids()).toEqual(['b']);
    expect(sent.bucketIdOf('a')).toBe(1);
  });

  it.each([
    [FILE_CHANGED, 'fileChanged'],
    ['service error', 'resume'],
  ])('a resume refused with %j stays, marked %s', async (error, kind) => {
    const { interrupted, invoke, sent, ids } = await setUp([record('a', 1)]);
    invoke.mockRejectedValueOnce(new Error(error));
    await interrupted.resume('a');
    expect(ids()).toEqual(['a']);
    expect(interrupted.rows.value[0]).toMatchObject({ busy: false, problem: { kind, message: error } });
    expect(sent.bucketIdOf('a')).toBeUndefined();
  });

  it('discard aborts on the service when the bucket is known, else only forgets the record', async () => {
    const { interrupted, invoke, store, ids } = await setUp([record('a', 1), record('gone', 9)]);
    await interrupted.discard('a');
    expect(invoke).toHaveBeenCalledWith('r2_discard_upload', expect.objectContaining({
      bucketName: 'bucket1',
      secretKey: 'secret1',
      fileId: 'a',
      key: 'big/a.bin',
      uploadId: 'upload-a',
    }));
    expect(store.calls).not.toContain('uploads.delete a');
    await interrupted.discard('gone');
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(store.calls).toContain('uploads.delete gone');
    expect(ids()).toEqual([]);
  });

  it('a discard that fails keeps the row with the reason', async () => {
    const { interrupted, invoke, ids } = await setUp([record('a', 1)]);
    invoke.mockRejectedValueOnce('network down');
    await interrupted.discard('a');
    expect(ids()).toEqual(['a']);
    expect(interrupted.rows.value[0].problem).toEqual({ kind: 'discard', message: 'network down' });
  });

  it('resume and start over send the Transfers settings when given', async () => {
    const { interrupted, invoke } = await setUp([record('a', 1), record('b', 1)], { limits: () => ({ connectionsPerBatch: 3, partsPerFile: 1 }) });
    await interrupted.resume('a');
    await interrupted.startOver('b');
    expect(invoke.mock.calls.map(([command]) => command)).toEqual(['r2_resume_upload', 'r2_discard_upload', 'r2_upload']);
    for (const call of [invoke.mock.calls[0], invoke.mock.calls[2]]) expect(call[1]).toMatchObject({ connectionsPerBatch: 3, partsPerFile: 1 });
  });

  it('start over discards the old upload, then sends the file from the start under the same id and key', async () => {
    const { interrupted, invoke, ids } = await setUp([record('a', 1)]);
    invoke.mockRejectedValueOnce(new Error(FILE_CHANGED));
    await interrupted.resume('a');
    await interrupted.startOver('a');
    expect(invoke.mock.calls.map(([command]) => command)).toEqual(['r2_resume_upload', 'r2_discard_upload', 'r2_upload']);
    expect(invoke.mock.calls[2][1]).toMatchObject({
      bucketId: 1,
      files: [{ id: 'a', type: 'file', source: { filePath: '/data/a.bin' }, remoteFilename: 'big/a.bin', remoteFilenamePrefix: '' }],
    });
    expect(ids()).toEqual([]);
  });

  it('a second press while the first is answered does nothing', async () => {
    const { interrupted, invoke } = await setUp([record('a', 1)]);
    let answer!: () => void;
    invoke.mockImplementationOnce(() => new Promise((resolve) => (answer = () => resolve(null))));
    const first = interrupted.resume('a');
    await interrupted.resume('a');
    await interrupted.discard('a');
    answer();
    await first;
    expect(invoke).toHaveBeenCalledTimes(1);
  });

  it('a resume that finds the upload gone offers to start over', async () => {
    const { interrupted, invoke } = await setUp([record('a', 1)]);
    invoke.mockRejectedValueOnce(UPLOAD_GONE);
    await interrupted.resume('a');
    expect(interrupted.rows.value[0].problem).toEqual({ kind: 'gone', message: UPLOAD_GONE });
  });

  it('uploads marked to be discarded are discarded again at start, never resumed', async () => {
    const { interrupted, invoke, ids } = await setUp([
      { ...record('marked', 1), discard: true },
      { ...record('orphan', 9), discard: true },
      record('kept', 1),
    ]);
    await interrupted.resume('marked');
    expect(invoke).not.toHaveBeenCalled();
    await interrupted.discardMarked();
    expect(invoke.mock.calls.map(([command, args]) => [command, (args as { fileId: string }).fileId])).toEqual([
      ['r2_discard_upload', 'marked'],
    ]);
    expect(ids()).toEqual(['orphan', 'kept']);
  });

  it('records whose creation was never answered are no rows; at start the engine aborts what it may have opened', async () => {
    const unanswered = (fileId: string, bucketId: number | null): InterruptedUpload => ({
      ...record(fileId, bucketId, 0), uploadId: null, intended: 1_700_000_000_250,
    });
    const { interrupted, invoke, store, ids, log } = await setUp(
      [unanswered('cut', 1), unanswered('elsewhere', 9), unanswered('now', 1), record('kept', 1)],
      { running: ['now'] },
    );
    expect(ids()).toEqual(['kept']);
    invoke.mockRejectedValueOnce('dispatch failure');
    await interrupted.discardMarked();
    expect(invoke.mock.calls).toEqual([
      ['r2_discard_upload', expect.objectContaining({ bucketName: 'bucket1', fileId: 'cut', key: 'big/cut.bin', intended: 1_700_000_000_250 })],
    ]);
    expect(invoke.mock.calls[0][1]).not.toHaveProperty('uploadId');
    expect(store.calls).toContain('uploads.delete elsewhere');
    expect(store.uploads.has('now')).toBe(true);
    expect(log).toHaveBeenCalledWith('skiff: the unanswered upload cut is left for the next start:', 'dispatch failure');
    expect(ids()).toEqual(['kept']);
  });
});

describe('uploads the engine kept', () => {
  async function keptSetUp(enabled = () => true) {
    const timers = manualTimers();
    const set = await setUp([record('a', 1)], { autoResume: { enabled, ...timers.deps } });
    // Sent in this session: not interrupted until the engine keeps it.
    set.sent.add(bucket(1), [{ id: 'a', key: 'big/a.bin' }]);
    await set.interrupted.load();
    expect(set.ids()).toEqual([]);
    return { ...set, timers };
  }

  it('come back as rows with their failure and are resumed by themselves, spaced out ever more', async () => {
    const { interrupted, invoke, ids, timers } = await keptSetUp();
    await interrupted.kept(keptReport('a'));
    expect(ids()).toEqual(['a']);
    expect(interrupted.rows.value[0]).toMatchObject({ problem: { kind: 'kept', message: 'dispatch failure' }, autoResuming: true });

    expect(await timers.next()).toBe(3_750);
    expect(invoke).toHaveBeenLastCalledWith('r2_resume_upload', expect.objectContaining({ fileId: 'a', uploadId: 'upload-a' }));
    expect(ids()).toEqual([]);
    // The resumed item failed again: the next try waits twice as long.
    await interrupted.kept(keptReport('a', 'request has timed out'));
    expect(interrupted.rows.value[0].problem).toEqual({ kind: 'kept', message: 'request has timed out' });
    expect(await timers.next()).toBe(7_500);
    expect(invoke).toHaveBeenCalledTimes(2);
  });

  it('wait for the user once half an hour has gone by since the first failure', async () => {
    const { interrupted, invoke, timers } = await keptSetUp();
    await interrupted.kept(keptReport('a'));
    await timers.next();
    timers.clock.now += 30 * 60_000;
    await interrupted.kept(keptReport('a'));
    expect(timers.due).toEqual([]);
    expect(interrupted.rows.value[0]).toMatchObject({ problem: { kind: 'kept' }, autoResuming: false });
    expect(invoke).toHaveBeenCalledTimes(1);
  });

  it('are not resumed by themselves when the setting is off, nor once the user has pressed', async () => {
    const off = await keptSetUp(() => false);
    await off.interrupted.kept(keptReport('a'));
    expect(off.timers.due).toEqual([]);
    expect(off.interrupted.rows.value[0].autoResuming).toBe(false);

    const { interrupted, invoke, timers } = await keptSetUp();
    await interrupted.kept(keptReport('a'));
    invoke.mockRejectedValueOnce('dispatch failure');
    await interrupted.resume('a');
    expect(timers.due).toEqual([]);
    expect(interrupted.rows.value[0]).toMatchObject({ problem: { kind: 'resume' }, autoResuming: false });
  });

  it('stop trying once a resume is refused for a reason that will not pass', async () => {
    const { interrupted, invoke, timers } = await keptSetUp();
    await interrupted.kept(keptReport('a'));
    invoke.mockRejectedValueOnce(new Error(FILE_CHANGED));
    await timers.next();
    expect(timers.due).toEqual([]);
    expect(interrupted.rows.value[0].problem?.kind).toBe('fileChanged');
  });
});
