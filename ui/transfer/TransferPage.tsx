// The Transfer screen (route "/transfer"): three tabs over one list of the
// running items and the finished ones, twenty finished items to a page.
import { useEffect, useMemo } from 'preact/hooks';
import { appState } from '../state/appState';
import { db } from '../state/store';
import { currentTexts } from '../texts';
import { TransferRow } from './TransferRow';
import { TABS, type TabId, type TransferList, createTransferList } from './list';
import './transfer.css';

const TAB_LABEL = { all: 'all', 'in-progress': 'inProgress', completed: 'completed' } as const satisfies Record<
  TabId,
  string
>;

function Panel({ list }: { list: TransferList }) {
  const texts = currentTexts();
  const t = texts.fileUploader.uploadStatus;
  const { rows, loading, loadError, total, page, pages } = list.view.value;
  if (loading) return <p class="transfer-message transfer-loading">Loading...</p>;
  if (loadError !== null) return <p class="transfer-message transfer-error">{loadError}</p>;
  if (rows.length === 0) return <p class="transfer-message transfer-nothing">{t.nothing}</p>;
  const locale = appState.appSetting.value.locale;
  return (
    <>
      <ul class="transfer-rows">
        {rows.map((record) => (
          <TransferRow key={record.fileId} record={record} locale={locale} />
        ))}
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
  // A fresh list each time the screen opens: tab "all", page 1.
  const list = useMemo(() => createTransferList({ running: appState.progress, history: db.history }), []);
  useEffect(() => list.dispose, [list]);
  const texts = currentTexts();
  const selected = list.view.value.tab;
  return (
    <section class="page transfer-page">
      <h1>{texts.transfer.title}</h1>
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
      </div>
      <div class="transfer-panel">
        <Panel list={list} />
      </div>
    </section>
  );
}
