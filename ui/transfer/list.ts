// The Transfer screen's list: the selected tab and page, the running items
// from the progress map, and one page of finished items read from `history`.
//
// Progress reports arrive many times a second. They are taken in once per
// animation frame: on "In Progress" the running rows are redrawn from memory;
// on the tabs that show history one table read is asked for, at most every
// REPORT_READ_INTERVAL_MS (an item reports at most twice a second, so reading
// at every frame showed little new and kept the page and the store busy
// while a batch of thousands ran), and its answer is
// shown together with the running items as they were when it was asked, so an
// item that has just ended is always in one of the two blocks. At most one
// read is in flight; whatever arrives meanwhile is answered by one more read
// after it, so the list ends on the newest state and the store never falls behind.
//
// The tabs "Completed" and "Failed" and a key search are read from the store
// with its indexes, never filtered here; running items are filtered in memory.
import { type ReadonlySignal, batch, computed, signal } from '@preact/signals';
import type { Database, HistoryFilter } from '../state/db';
import type { HistoryRecord, UploadProgress } from '../state/types';

export const PAGE_SIZE = 20;
export const TABS = ['all', 'in-progress', 'completed', 'failed'] as const;
export type TabId = (typeof TABS)[number];
export const LOAD_FAILED = 'Failed to load files';
/** The least time between two table reads asked for by reports. */
export const REPORT_READ_INTERVAL_MS = 100;

/** Total divided by the page size, a remainder making one more page. */
export function pageCount(total: number): number {
  return Math.ceil(total / PAGE_SIZE);
}

export interface ListView {
  tab: TabId;
  /** The key search as last given; empty: every key. */
  query: string;
  page: number;
  total: number;
  pages: number;
  rows: UploadProgress[];
  /** How many of `rows`, from the first, are running items. */
  running: number;
  /** A read asked for by opening, a tab or a page has not completed yet. */
  loading: boolean;
  loadError: string | null;
}

export interface TransferListDeps {
  running: ReadonlySignal<ReadonlyMap<string, UploadProgress>>;
  history: Pick<Database['history'], 'count' | 'page'>;
  /** Runs `task` before the next frame is drawn; answers a cancel. */
  nextFrame?: (task: () => void) => () => void;
  /** Milliseconds from any fixed start. */
  now?: () => number;
  log?: (...args: unknown[]) => void;
}

export interface TransferList {
  view: ReadonlySignal<ListView>;
  selectTab(tab: TabId): void;
  /** Shows only items whose key holds `query` (any case), from page 1. */
  search(query: string): void;
  previous(): void;
  next(): void;
  /** A stored record changed: the page is read again, without "Loading...". */
  refresh(): void;
  dispose(): void;
}

function browserFrame(task: () => void): () => void {
  const handle = requestAnimationFrame(task);
  return () => cancelAnimationFrame(handle);
}

function failureText(err: unknown): string {
  const message = err instanceof Error ? err.message : typeof err === 'string' ? err : '';
  return message || LOAD_FAILED;
}

export function createTransferList({
  running,
  history,
  nextFrame = browserFrame,
  now = () => performance.now(),
  log = console.error,
}: TransferListDeps): TransferList {
  const tab = signal<TabId>('all');
  const page = signal(1);
  const query = signal('');
  /** The running items as last shown: taken in at most once a frame, or with a table read. */
  const shownRunning = signal<UploadProgress[]>([]);
  /** The last completed read of the history page and count. */
  const finished = signal<{ rows: HistoryRecord[]; count: number }>({ rows: [], count: 0 });
  const loading = signal(false);
  const loadError = signal<string | null>(null);

  let disposed = false;
  let cancelFrame: (() => void) | null = null;
  let readWanted = false;
  let reading = false;
  let progressChanged = false;
  let lastReportRead = Number.NEGATIVE_INFINITY;

  const showsHistory = () => tab.peek() !== 'in-progress';
  /** Running items whose key holds the search; a running item is never completed or failed. */
  const runningNow = () => {
    const shown = tab.peek();
    if (shown === 'completed' || shown === 'failed') return [];
    const all = [...running.peek().values()];
    const wanted = query.peek().toLowerCase();
    return wanted === '' ? all : all.filter((item) => item.filename.toLowerCase().includes(wanted));
  };

  function read() {
    if (reading || !readWanted || disposed) return;
    readWanted = false;
    reading = true;
    const asked = { tab: tab.peek(), page: page.peek(), query: query.peek() };
    const current = () => asked.tab === tab.peek() && asked.page === page.peek() && asked.query === query.peek();
    // The store answers in order: every item that has left the map had its
    // history write asked for before this read, so the read sees it.
    const runningThen = runningNow();
    // Whatever the outcome, an answer for a tab or page no longer shown is
    // dropped and the one shown is read instead.
    const settle = (show: () => void) => {
      reading = false;
      if (disposed) return;
      if (current()) show();
      else readWanted ||= showsHistory();
      read();
    };
    const filter: HistoryFilter = { tab: asked.tab === 'in-progress' ? 'all' : asked.tab, query: asked.query };
    Promise.all([history.count(filter), history.page((asked.page - 1) * PAGE_SIZE, PAGE_SIZE, filter)]).then(
      ([count, rows]) =>
        settle(() =>
          batch(() => {
            shownRunning.value = runningThen;
            // A retried item runs again while its old record waits to be replaced: shown once.
            const runningIds = new Set(runningThen.map((item) => item.fileId));
            finished.value = { rows: rows.filter((record) => !runningIds.has(record.fileId)), count };
            loadError.value = null;
            loading.value = false;
          }),
        ),
      (err: unknown) =>
        settle(() => {
          log('Error loading files:', err);
          loadError.value = failureText(err);
          loading.value = false;
        }),
    );
  }

  function onFrame() {
    cancelFrame = null;
    if (progressChanged && showsHistory()) {
      if (now() - lastReportRead < REPORT_READ_INTERVAL_MS) {
        schedule(); // not yet: the reports wait for a later frame
        return;
      }
      lastReportRead = now();
      progressChanged = false;
      readWanted = true;
    } else if (progressChanged) {
      progressChanged = false;
      shownRunning.value = runningNow();
    }
    read();
  }

  function schedule() {
    if (!cancelFrame && !disposed) cancelFrame = nextFrame(onFrame);
  }

  /** Opening, a tab or a page: the panel shows "Loading..." until the table answers. */
  function loadView() {
    loadError.value = null;
    if (showsHistory()) {
      loading.value = true;
      readWanted = true;
      read();
    } else {
      // Running items come from memory: nothing to wait for.
      shownRunning.value = runningNow();
      loading.value = false;
    }
  }

  const stopWatching = running.subscribe(() => {
    progressChanged = true;
    schedule();
  });
  progressChanged = false; // subscribing reports the current map once; loadView takes it
  loadView();

  const view = computed<ListView>(() => {
    const runningRows = shownRunning.value;
    const { rows, count } = finished.value;
    const base = { tab: tab.value, query: query.value, page: page.value, loading: loading.value, loadError: loadError.value };
    switch (base.tab) {
      case 'in-progress':
        return { ...base, loading: false, rows: runningRows, running: runningRows.length, total: runningRows.length, pages: 1 };
      case 'completed':
      case 'failed':
        return { ...base, rows, running: 0, total: count, pages: pageCount(count) };
      default: {
        const total = runningRows.length + count;
        return { ...base, rows: [...runningRows, ...rows], running: runningRows.length, total, pages: pageCount(total) };
      }
    }
  });

  return {
    view,
    selectTab(next) {
      tab.value = next;
      page.value = 1;
      loadView();
    },
    search(text) {
      if (text === query.peek()) return;
      query.value = text;
      page.value = 1;
      loadView();
    },
    previous() {
      if (page.peek() <= 1) return;
      page.value -= 1;
      loadView();
    },
    next() {
      if (page.peek() >= view.peek().pages) return;
      page.value += 1;
      loadView();
    },
    refresh() {
      if (!showsHistory()) return;
      readWanted = true;
      schedule();
    },
    dispose() {
      disposed = true;
      stopWatching();
      cancelFrame?.();
    },
  };
}
