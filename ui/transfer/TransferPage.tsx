// The Transfer screen (route "/transfer"): four tabs over one list of the
// running items and the finished ones, twenty finished items to a page, and a
// search by key. Uploads a restart cut off lead the tabs "All" and "In
// Progress", outside the pages.
import { useComputed } from '@preact/signals';
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { usePanelView } from '../frame/panelView';
import { appState } from '../state/appState';
import { type LinkSource, copyLinks, linkSettings, validityText } from '../links/copy';
import { linkDeps } from '../links/native';
import { bucketOfRecord, publicUrlOf } from '../links/objectLink';
import type { BucketRecord, UploadProgress } from '../state/types';
import { db } from '../state/store';
import { invoke } from '../bridge';
import { currentTexts } from '../texts';
import { TransferRow } from './TransferRow';
import { confirm } from '../frame/confirm';
import type { CheckResult } from '../buckets/explain';
import { cancelItems, clearHistory } from './actions';
import { type BucketChecks, createBucketChecks } from '../buckets/bucketChecks';
import { debounce } from './debounce';
import { InterruptedRows } from './InterruptedRows';
import { DownloadRows } from './DownloadRows';
import { transferServices } from './services';
import { TABS, type TabId, type TransferList, createTransferList } from './list';
import { rowKind } from './format';
import { finishedRowsDrawn, runningSlice } from '../frame/window';
import { WatchNotices } from '../watch/WatchNotices';
import './transfer.css';

/** The fixed height of a running row, as transfer.css sets it. */
const RUNNING_ROW_REM = 4.5;

function runningRowHeight(): number {
  return RUNNING_ROW_REM * (parseFloat(getComputedStyle(document.documentElement).fontSize) || 16);
}

const TAB_LABEL = { all: 'all', 'in-progress': 'inProgress', completed: 'completed', failed: 'failed' } as const satisfies Record<
  TabId,
  string
>;

/** The registered buckets, read once when the screen opens; links are made from them. */
function useBuckets(): BucketRecord[] {
  const [buckets, setBuckets] = useState<BucketRecord[]>([]);
  useEffect(() => {
    let shown = true;
    db.buckets.list().then(
      (records) => shown && setBuckets(records),
      (err: unknown) => console.error('skiff: the bucket list could not be read', err),
    );
    return () => {
      shown = false;
    };
  }, []);
  return buckets;
}

/** The objects of the page's succeeded rows, in the order shown. */
function succeededSources(rows: readonly UploadProgress[], buckets: readonly BucketRecord[]): LinkSource[] {
  return rows
    .filter((record) => rowKind(record.status) === 'success')
    .map((record) => ({ key: record.filename, bucket: bucketOfRecord(record, buckets), recordedUrl: record.url }));
}

interface PanelProps {
  list: TransferList;
  scroll: { top: number; height: number };
  buckets: BucketRecord[];
  /** Interrupted rows are shown above: "Nothing" would not be true. */
  interruptedShown: boolean;
  checks: BucketChecks;
}

/** Typing waits this long for the next key before the store is asked. */
const SEARCH_DELAY_MS = 200;

function Panel({ list, scroll, buckets, interruptedShown, checks }: PanelProps) {
  const texts = currentTexts();
  const t = texts.fileUploader.uploadStatus;
  const { rows, running, loading, loadError, total, page, pages } = list.view.value;
  if (loading) return <p class="transfer-message transfer-loading">Loading...</p>;
  if (loadError !== null) return <p class="transfer-message transfer-error">{loadError}</p>;
  if (rows.length === 0)
    return interruptedShown ? null : <p class="transfer-message transfer-nothing">{t.nothing}</p>;
  const locale = appState.appSetting.value.locale;
  const rowHeight = runningRowHeight();
  const slice = runningSlice(running, rowHeight, scroll.top, scroll.height);
  const finishedRows = rows.slice(running);
  const finishedDrawn = finishedRowsDrawn(slice, running);
  // Finished rows out of sight are stood in for by about their height.
  const below = slice.after + (finishedDrawn ? 0 : finishedRows.length * rowHeight);
  const temporary = `${texts.links.temporary}, ${validityText(linkSettings(appState).validity, texts)}`;
  const row = (record: UploadProgress) => {
    const bucket = bucketOfRecord(record, buckets);
    const linkNote = bucket && publicUrlOf(bucket) === '' ? temporary : '';
    return (
      <TransferRow
        key={record.fileId}
        record={record}
        locale={locale}
        bucket={bucket}
        linkNote={linkNote}
        onChanged={list.refresh}
        checks={checks}
      />
    );
  };
  return (
    <>
      <ul class="transfer-rows">
        {slice.before > 0 && <li class="transfer-spacer" aria-hidden="true" style={{ height: `${slice.before}px` }} />}
        {rows.slice(slice.start, slice.end).map(row)}
        {below > 0 && <li class="transfer-spacer" aria-hidden="true" style={{ height: `${below}px` }} />}
        {finishedDrawn && finishedRows.map(row)}
      </ul>
      <div class="transfer-footer">
        <span class="transfer-summary">
          {`${t.total}: ${total} · ${t.page}: ${page}/${pages}`}
        </span>
        <span class="transfer-pager">
          <button type="button" class="button transfer-previous" disabled={page <= 1} onClick={list.previous}>
            {t.previous}
          </button>
          <button type="button" class="button transfer-next" disabled={page >= pages} onClick={list.next}>
            {t.next}
          </button>
        </span>
      </div>
    </>
  );
}

export function TransferPage() {
  const { interrupted, watchStatus } = transferServices();
  // A fresh list each time the screen opens: tab "all", page 1.
  const list = useMemo(() => createTransferList({ running: appState.progress, history: db.history }), []);
  useEffect(() => list.dispose, [list]);
  const panel = useRef<HTMLDivElement>(null);
  const scroll = usePanelView(panel);
  const buckets = useBuckets();
  useEffect(() => {
    interrupted.load().catch((err: unknown) => console.error('skiff: the interrupted uploads could not be read', err));
  }, []);
  const checks = useMemo(
    () =>
      createBucketChecks(({ bucketName, accountId, accessKey, secretKey }) =>
        invoke<CheckResult>('r2_check', { bucketName, accountId, accessKey, secretKey }),
      ),
    [],
  );
  const search = useMemo(() => debounce((text: string) => list.search(text), SEARCH_DELAY_MS), [list]);
  useEffect(() => search.cancel, [search]);
  const texts = currentTexts();
  const selected = list.view.value.tab;
  const interruptedShown =
    (selected === 'all' || selected === 'in-progress') && list.view.value.query === '' && interrupted.rows.value.length > 0;
  // Only whether anything runs, so that a report does not redraw the page.
  const anyRunning = useComputed(() => appState.progress.value.size > 0).value;
  const copyPageLinks = () => {
    const sources = succeededSources(list.view.value.rows.filter((record) => !record.deleted), buckets);
    if (sources.length === 0) appState.showAlert(texts.links.noLinks);
    else void copyLinks(sources, linkDeps);
  };
  const clearFinished = async () => {
    const deps = { state: appState, history: db.history, ask: (q: Parameters<typeof confirm>[1]) => confirm(appState, q), texts: currentTexts };
    if (await clearHistory(deps)) list.refresh();
  };
  return (
    <section class="page transfer-page">
      <h1>{texts.transfer.title}</h1>
      <WatchNotices status={watchStatus} />
      <div class="transfer-tabs">
        {TABS.map((tab) => (
          <button
            type="button"
            key={tab}
            class={tab === selected ? 'transfer-tab current' : 'transfer-tab'}
            data-tab={tab}
            aria-pressed={tab === selected}
            onClick={() => list.selectTab(tab)}
          >
            {texts.transfer.tabs[TAB_LABEL[tab]]}
          </button>
        ))}
        <div class="transfer-actions">
          {anyRunning && (
            <button
              type="button"
              class="button transfer-cancel-all"
              onClick={() => void cancelItems([...appState.progress.peek().keys()], invoke)}
            >
              {texts.transfer.actions.cancelAll}
            </button>
          )}
          <button type="button" class="button transfer-copy-links" onClick={copyPageLinks}>
            {texts.links.copyLinks}
          </button>
          <button type="button" class="button transfer-clear" onClick={() => void clearFinished()}>
            {texts.transfer.actions.clear}
          </button>
        </div>
      </div>
      <input
        type="search"
        class="transfer-search"
        placeholder={texts.transfer.search}
        aria-label={texts.transfer.search}
        title={texts.transfer.search}
        onInput={(event) => search((event.target as HTMLInputElement).value)}
      />
      <div class="transfer-panel" ref={panel}>
        <DownloadRows />
        {interruptedShown && <InterruptedRows interrupted={interrupted} />}
        <Panel list={list} scroll={scroll} buckets={buckets} interruptedShown={interruptedShown} checks={checks} />
      </div>
    </section>
  );
}
