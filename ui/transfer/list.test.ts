import { type Signal, signal } from '@preact/signals';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Database } from '../state/db';
import type { HistoryRecord, UploadProgress } from '../state/types';
import { flush, memoryDb } from '../testing/fakes';
import { REPORT_READ_INTERVAL_MS, type TabId, createTransferList, pageCount } from './list';

afterEach(() => vi.restoreAllMocks());

const runningReport = (fileId: string, progress = 0.5): UploadProgress => ({
  fileId,
  filename: `run/${fileId}`,
  url: `https://cdn.example/run/${fileId}`,
  status: { uploading: { progress, bytesUploaded: 50, totalBytes: 100, speed: 1 } },
  timestamp: 1_700_000_000,
});
const finishedRecord = (n: number, timestamp = 1_700_000_000 + n): HistoryRecord => ({
  fileId: `done-${String(n).padStart(3, '0')}`,
  filename: `done/${n}`,
  url: `https://cdn.example/done/${n}`,
  status: 'success',
  timestamp,
});

/** A list over an in-memory history, frames run by hand, and a count of table reads. */
async function setUp({ running = 0, finished = 0 }: { running?: number; finished?: number } = {}) {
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

describe('tabs, totals and pages', () => {
  it('shows "Nothing" everywhere when nothing ran', async () => {
    const { list } = await setUp();
    for (const tab of ['all', 'in-progress', 'completed'] as TabId[]) {
      list.selectTab(tab);
      await flush();
      expect(list.view.value).toMatchObject({ tab, rows: [], total: 0, loading: false, loadError: null });
    }
  });

  it('pages 45 finished items as 20, 20 and 5, newest first', async () => {
    const { list, ids } = await setUp({ finished: 45 });
    list.selectTab('completed');
    await flush();
    const seen: string[] = [];
    for (const [page, size] of [[1, 20], [2, 20], [3, 5]]) {
      expect(list.view.value).toMatchObject({ page, total: 45, pages: 3 });
      expect(ids()).toHaveLength(size);
      seen.push(...ids());
      list.next();
      await flush();
    }
    expect(list.view.value.page).toBe(3); // Next does nothing on the last page
    expect(seen).toEqual(Array.from({ length: 45 }, (_, i) => finishedRecord(44 - i).fileId));
    list.previous();
    list.previous();
    list.previous();
    await flush();
    expect(list.view.value.page).toBe(1);
  });

  it('puts 3 running items on top of every page of 40 finished ones', async () => {
    const { list, ids } = await setUp({ running: 3, finished: 40 });
    const expected = [
      [1, 23, 'done-039'],
      [2, 23, 'done-019'],
      [3, 3, undefined],
    ] as const;
    for (const [page, rows, firstFinished] of expected) {
      expect(list.view.value).toMatchObject({ tab: 'all', page, total: 43, pages: 3 });
      expect(ids()).toHaveLength(rows);
      expect(ids().slice(0, 3)).toEqual(['r0', 'r1', 'r2']);
      expect(ids()[3]).toBe(firstFinished);
      list.next();
      await flush();
    }
  });

  it('shows 25 running items on one page of "In Progress"', async () => {
    const { list, reads } = await setUp({ running: 25, finished: 30 });
    list.selectTab('in-progress');
    const before = { ...reads };
    expect(list.view.value).toMatchObject({ total: 25, page: 1, pages: 1, loading: false });
    expect(list.view.value.rows).toHaveLength(25);
    list.next();
    expect(list.view.value.page).toBe(1);
    expect(reads).toEqual(before);
  });

  it('returns to page 1 on every tab choice, the selected one included', async () => {
    const { list } = await setUp({ finished: 45 });
    for (const tab of ['all', 'completed', 'in-progress', 'completed'] as TabId[]) {
      list.next();
      await flush();
      list.selectTab(tab);
      await flush();
      expect(list.view.value).toMatchObject({ tab, page: 1 });
    }
  });

  it.each([
    [0, 0],
    [1, 1],
    [20, 1],
    [21, 2],
    [45, 3],
    [100_000, 5000],
  ])('%d items make %d pages', (total, pages) => {
    expect(pageCount(total)).toBe(pages);
  });

  it('orders finished items of the same moment by descending id', async () => {
    const { list, ids, store } = await setUp();
    for (const id of ['b', 'c', 'a']) await store.db.history.put({ ...finishedRecord(0, 5), fileId: id });
    list.selectTab('completed');
    await flush();
    expect(ids()).toEqual(['c', 'b', 'a']);
  });
});

describe('following the progress map', () => {
  it('shows "Loading..." until the table answers, and keeps running rows in their first-report order', async () => {
    const { list, report, runFrame, ids } = await setUp({ finished: 2 });
    list.selectTab('completed');
    expect(list.view.value.loading).toBe(true);
    await flush();
    expect(list.view.value.loading).toBe(false);
    list.selectTab('all');
    report(runningReport('x'));
    report(runningReport('y'));
    report(runningReport('x', 0.9));
    await runFrame();
    expect(ids()).toEqual(['x', 'y', 'done-001', 'done-000']);
    expect((list.view.value.rows[0].status as { uploading: { progress: number } }).uploading.progress).toBe(0.9);
  });

  it('takes a burst of reports in once per frame, with one table read', async () => {
    const { list, report, runFrame, reads, frames } = await setUp({ finished: 1 });
    const before = { ...reads };
    for (let i = 0; i < 50; i++) report(runningReport(`r${i % 5}`, i / 50));
    expect(frames).toHaveLength(1);
    expect(list.view.value.rows).toHaveLength(1); // not drawn before the frame
    await runFrame();
    expect(list.view.value.rows).toHaveLength(6);
    expect(reads).toEqual({ count: before.count + 1, page: before.page + 1 });
  });

  it('spaces the reads that reports ask for, never the ones the user asks for, and ends on the newest state', async () => {
    const { list, report, runFrame, reads, frames, ids } = await setUp({ finished: 1 });
    report(runningReport('a'));
    await runFrame(); // the first report after a quiet time is read at once
    const first = reads.page;
    const frame = 1000 / 60;
    for (let i = 1; i <= 5; i++) {
      report(runningReport(`b${i}`));
      await runFrame(frame); // within REPORT_READ_INTERVAL_MS of that read
    }
    expect(reads.page).toBe(first);
    expect(frames).toHaveLength(1); // still waiting for a frame late enough
    list.selectTab('all'); // the user's own read is not held back
    await flush();
    expect(reads.page).toBe(first + 1);
    await runFrame(REPORT_READ_INTERVAL_MS);
    expect(reads.page).toBe(first + 2);
    expect(ids()).toEqual(['a', 'b1', 'b2', 'b3', 'b4', 'b5', 'done-000']);
    expect(frames).toHaveLength(0);
  });

  it('reads no table on "In Progress"', async () => {
    const { list, report, runFrame, reads, finish, ids } = await setUp({ finished: 3 });
    list.selectTab('in-progress');
    const before = { ...reads };
    report(runningReport('a'));
    await runFrame();
    report(runningReport('b'));
    await runFrame();
    await finish('a');
    await runFrame();
    expect(ids()).toEqual(['b']);
    expect(reads).toEqual(before);
  });

  it('moves a finished item from the running block into the history page', async () => {
    const { list, report, runFrame, finish, ids } = await setUp({ finished: 2 });
    report(runningReport('a'));
    report(runningReport('b'));
    await runFrame();
    expect(list.view.value.total).toBe(4);
    await finish('a');
    await runFrame();
    expect(ids()).toEqual(['b', 'a', 'done-001', 'done-000']);
    expect(list.view.value.total).toBe(4);
    expect(list.view.value.loading).toBe(false); // a refresh keeps the rows in view
  });

  it('asks for one more read when reports arrive while a read is out, and ends on the newest state', async () => {
    const { list, report, runFrame, reads, finish, hold, ids } = await setUp({ finished: 0 });
    report(runningReport('a'));
    report(runningReport('b'));
    report(runningReport('c'));
    await runFrame();
    const before = reads.page;
    const release = hold();
    await finish('a');
    await runFrame(); // a read goes out and waits
    for (const id of ['b', 'c']) {
      await finish(id);
      await runFrame(); // frames while it waits ask for no read of their own
    }
    expect(reads.page - before).toBe(1);
    expect(ids()).toEqual(['a', 'b', 'c']); // as last read: ended items stay until the table shows them
    release();
    await flush();
    await flush();
    expect(reads.page - before).toBe(2); // one more read for everything that came meanwhile
    expect(ids()).toEqual(['c', 'b', 'a']);
    expect(list.view.value.total).toBe(3);
  });

  it('drops an answer for a page no longer shown', async () => {
    const { list, ids } = await setUp({ finished: 25 });
    list.next(); // page 2 read goes out
    list.previous(); // and page 1 is wanted before it answers
    await flush();
    await flush();
    expect(list.view.value.page).toBe(1);
    expect(ids()[0]).toBe('done-024');
    expect(ids()).toHaveLength(20);
  });
});

describe('a failed read', () => {
  it.each([
    ['its message', new Error('database is locked'), 'database is locked'],
    ['a bare text', 'disk I/O error', 'disk I/O error'],
    ['nothing to say', new Error(''), 'Failed to load files'],
    ['no error at all', null, 'Failed to load files'],
  ])('shows %s, logs it, and the next change loads again', async (_, err, text) => {
    const { list, fail, log, report, runFrame } = await setUp({ finished: 1 });
    fail(err);
    list.selectTab('completed');
    await flush();
    expect(list.view.value).toMatchObject({ loading: false, loadError: text });
    expect(log).toHaveBeenCalledWith('Error loading files:', err);
    fail(undefined);
    report(runningReport('a'));
    await runFrame();
    expect(list.view.value).toMatchObject({ loadError: null, total: 1 });
  });

  it('clears when "In Progress" is chosen, which reads nothing', async () => {
    const { list, fail } = await setUp({ finished: 1 });
    fail(new Error('gone'));
    list.selectTab('completed');
    await flush();
    expect(list.view.value.loadError).toBe('gone');
    list.selectTab('in-progress');
    expect(list.view.value.loadError).toBe(null);
  });
});

describe('after the screen closes', () => {
  it('stops following the progress map', async () => {
    const { list, report, frames } = await setUp();
    list.dispose();
    report(runningReport('a'));
    expect(frames).toHaveLength(0);
  });
});

describe('the Failed tab and the key search', () => {
  const failedRecord = (n: number, status: HistoryRecord['status']): HistoryRecord => ({
    ...finishedRecord(n),
    fileId: `bad-${n}`,
    filename: `Broken/${n}.TXT`,
    status,
  });

  it('"Failed" pages failed and cancelled items from the store; "Completed" the succeeded ones', async () => {
    const { list, ids, store, filters } = await setUp({ running: 2, finished: 3 });
    await store.db.history.put(failedRecord(7, { error: { message: 'service error', code: 'UPLOAD_ERROR' } }));
    await store.db.history.put(failedRecord(8, 'cancelled'));
    list.selectTab('failed');
    await flush();
    expect(ids()).toEqual(['bad-8', 'bad-7']);
    expect(list.view.value).toMatchObject({ tab: 'failed', total: 2, pages: 1, running: 0 });
    expect(filters.at(-1)).toEqual({ tab: 'failed', query: '' });
    list.selectTab('completed');
    await flush();
    expect(ids()).toEqual(['done-002', 'done-001', 'done-000']);
  });

  it('searches keys in any case from page 1, running items included, and back to everything when emptied', async () => {
    const { list, ids, store, report, filters } = await setUp({ finished: 45 });
    for (const n of [1, 2]) await store.db.history.put(failedRecord(n, 'cancelled'));
    report({ ...runningReport('r-match'), filename: 'broken/running.txt' });
    report(runningReport('r-other'));
    list.next();
    await flush();
    list.search('bROKEN');
    await flush();
    expect(list.view.value).toMatchObject({ page: 1, query: 'bROKEN', total: 3, pages: 1 });
    expect(ids()).toEqual(['r-match', 'bad-2', 'bad-1']);
    expect(filters.at(-1)).toEqual({ tab: 'all', query: 'bROKEN' });
    list.selectTab('in-progress');
    await flush();
    expect(ids()).toEqual(['r-match']);
    list.selectTab('all');
    list.search('');
    await flush();
    expect(list.view.value.total).toBe(49);
  });

  it('shows a retried item once: running, not also its old record', async () => {
    const { list, ids, store, report, runFrame } = await setUp();
    await store.db.history.put(failedRecord(1, 'cancelled'));
    await flush();
    list.refresh();
    await runFrame();
    expect(ids()).toEqual(['bad-1']);
    report({ ...runningReport('bad-1'), filename: 'Broken/1.TXT' });
    await runFrame();
    expect(ids()).toEqual(['bad-1']);
    expect(list.view.value.running).toBe(1);
  });
});
