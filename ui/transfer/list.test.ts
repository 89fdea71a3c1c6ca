import { afterEach, describe, expect, it, vi } from 'vitest';
import type { HistoryRecord } from '../state/types';
import { flush } from '../testing/fakes';
import { finishedRecord, runningReport, setUp } from '../testing/transferList';
import { type TabId, pageCount } from './list';

afterEach(() => vi.restoreAllMocks());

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
