import { afterEach, describe, expect, it, vi } from 'vitest';
import { flush } from '../testing/fakes';
import { runningReport, setUp } from '../testing/transferList';
import { REPORT_READ_INTERVAL_MS } from './list';

afterEach(() => vi.restoreAllMocks());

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
