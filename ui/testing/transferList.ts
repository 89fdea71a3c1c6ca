// The Transfer screen's list over an in-memory history, for its tests.
import { type Signal, signal } from '@preact/signals';
import { vi } from 'vitest';
import type { Database } from '../state/db';
import type { HistoryRecord, UploadProgress } from '../state/types';
import { createTransferList } from '../transfer/list';
import { flush, memoryDb } from './fakes';

export const runningReport = (fileId: string, progress = 0.5): UploadProgress => ({
  fileId,
  filename: `run/${fileId}`,
  url: `https://cdn.example/run/${fileId}`,
  status: { uploading: { progress, bytesUploaded: 50, totalBytes: 100, speed: 1 } },
  timestamp: 1_700_000_000,
});
export const finishedRecord = (n: number, timestamp = 1_700_000_000 + n): HistoryRecord => ({
  fileId: `done-${String(n).padStart(3, '0')}`,
  filename: `done/${n}`,
  url: `https://cdn.example/done/${n}`,
  status: 'success',
  timestamp,
});

/** A list over an in-memory history, frames run by hand, and a count of table reads. */
export async function setUp({ running = 0, finished = 0 }: { running?: number; finished?: number } = {}) {
  const store = memoryDb();
  for (let n = 0; n < finished; n++) await store.db.history.put(finishedRecord(n));
  const progress: Signal<ReadonlyMap<string, UploadProgress>> = signal(
    new Map(Array.from({ length: running }, (_, i) => [`r${i}`, runningReport(`r${i}`)])),
  );
  const reads = { count: 0, page: 0 };
  const filters: unknown[] = [];
  let failWith: unknown;
  // While held, reads wait; they still run in the order asked, as the store's do.
  let gate: Promise<void> = Promise.resolve();
  const answer = <T>(read: () => Promise<T>) =>
    gate.then(() => (failWith !== undefined ? Promise.reject(failWith) : read()));
  const history: Pick<Database['history'], 'count' | 'page'> = {
    count: (filter) => {
      reads.count++;
      return answer(() => store.db.history.count(filter));
    },
    page: (skip, take, filter) => {
      reads.page++;
      filters.push(filter);
      return answer(() => store.db.history.page(skip, take, filter));
    },
  };
  const hold = () => {
    let release!: () => void;
    gate = new Promise((resolve) => (release = resolve));
    return () => {
      gate = Promise.resolve();
      release();
    };
  };
  const frames: Array<() => void> = [];
  const log = vi.fn();
  // Frames are a second apart unless a test runs them closer.
  let clock = 0;
  const list = createTransferList({
    running: progress,
    history,
    nextFrame: (task) => {
      frames.push(task);
      return () => frames.splice(frames.indexOf(task), 1);
    },
    now: () => clock,
    log,
  });
  const runFrame = async (after = 1000) => {
    clock += after;
    frames.splice(0).forEach((task) => task());
    await flush();
  };
  const report = (r: UploadProgress) => {
    const next = new Map(progress.value);
    next.set(r.fileId, r);
    progress.value = next;
  };
  const finish = async (fileId: string) => {
    const next = new Map(progress.value);
    const last = next.get(fileId)!;
    next.delete(fileId);
    await store.db.history.put({ ...last, status: 'success', timestamp: 1_800_000_000 });
    progress.value = next;
  };
  const fail = (err: unknown) => (failWith = err);
  await flush();
  const ids = () => list.view.value.rows.map((r) => r.fileId);
  return { list, progress, reads, filters, frames, runFrame, report, finish, fail, hold, log, ids, store };
}
