// The Browse screen (route "/browse"): a bucket, the path of folders to click
// back through, and the folders and objects of the folder shown, loaded a page
// at a time as the list scrolls. Only the rows in view are drawn, and only
// their pictures fetched. Actions work on the chosen rows; files dropped here
// are uploaded into the folder shown.
import { signal, useSignal } from '@preact/signals';
import { ChevronRight, Copy, Download, Eye, FolderPlus, Pencil, RefreshCw, Trash2, Upload } from 'lucide-preact';
import type { LucideIcon } from 'lucide-preact';
import { useEffect, useMemo, useRef } from 'preact/hooks';
import { invoke, listen } from '../bridge';
import { confirm } from '../frame/confirm';
import { usePanelView } from '../frame/panelView';
import { copyLinks } from '../links/copy';
import { linkDeps } from '../links/native';
import { objectLink } from '../links/objectLink';
import { linkSettings } from '../links/copy';
import { appState } from '../state/appState';
import { db } from '../state/store';
import type { BucketRecord, UploadItem } from '../state/types';
import { currentTexts } from '../texts';
import { engineText } from '../texts/engineTexts';
import { runningSlice } from '../frame/window';
import { platformSeparator } from '../queue/intake';
import { openDialog } from '../bridge/shellObjects';
import { pickBucket, submitUpload } from '../queue/queue';
import { type ActionDeps, deleteRows, downloadTargets, keysOf, renameRow } from './actions';
import { BrowseRow, type RowEvents } from './BrowseRow';
import { bucketCommands } from './commands';
import { downloads } from '../downloads/downloads';
import { dropHere } from '../queue/dropHere';
import { browseServices } from './services';
import { type Row, createListing } from './listing';
import { askName } from './NameDialog';
import { crumbsOf, hasThumbnail, nameIn } from './paths';
import { showPreview } from './PreviewDialog';
import { thumbnailService } from './native';
import { createThumbnails } from './thumbnails';
import { queuePrefix, uploadHere, whenEnded } from './uploadHere';
import './browse.css';

/** The fixed height of a row, as browse.css sets it. */
const ROW_REM = 2.75;
/** The next page is asked for when the rows drawn come this close to the last one loaded. */
const LOAD_AHEAD = 100;

const commands = bucketCommands(invoke);
// Kept between visits: coming back shows the same folder without listing it again.
const listing = createListing((bucket, prefix, token) => commands.list(bucket, prefix, token));
const thumbnails = createThumbnails(thumbnailService, commands.download);

function rowHeight(): number {
  return ROW_REM * (parseFloat(getComputedStyle(document.documentElement).fontSize) || 16);
}

const openFolder = (bucket: BucketRecord | null, prefix: string) => {
  thumbnails.reset();
  return listing.open(bucket, prefix);
};

const actionDeps = (): ActionDeps => ({
  commands,
  ask: (question) => confirm(appState, question),
  alert: (text) => appState.showAlert(text),
  texts: currentTexts,
});

/** The rows the actions work on: the chosen ones, in the order shown. */
function chosenRows(): Row[] {
  const chosen = listing.selected.peek();
  if (chosen.size === 0) return [];
  const { folders, objects } = listing.view.peek();
  return [...folders, ...objects].filter((row) => chosen.has(row.key));
}

const failure = (err: unknown) => engineText(currentTexts(), typeof err === 'string' ? err : err instanceof Error ? err.message : String(err));

/**
 * The normal upload of `items` to `bucket`, staying on this screen. `tracked`:
 * links copied when they end, as Settings say (not for a folder's marker).
 */
const submitTo = (bucket: BucketRecord, items: UploadItem[], tracked = true) =>
  submitUpload(
    browseServices().submitDeps({
      items,
      navigate: () => {},
      state: { ...appState, selectedBucket: signal({ value: bucket, label: bucket.bucketName }) },
      ...(!tracked && { sent: undefined }),
    }),
  );

async function newFolder(bucket: BucketRecord, prefix: string) {
  const t = currentTexts().browse;
  const name = await askName(appState, t.newFolderTitle);
  if (name === null) return;
  const id = `folder-${Date.now().toString(36)}`;
  const { ended, stop } = whenEnded(listen, [id]);
  const item: UploadItem = { id, type: 'text', source: { fileContent: '' }, remoteFilename: `${name}/`, remoteFilenamePrefix: queuePrefix(prefix) };
  if (!(await submitTo(bucket, [item], false))) {
    stop();
    return;
  }
  const status = (await ended).get(id);
  if (status === 'success') await openFolder(bucket, `${prefix}${name}/`);
  else if (typeof status === 'object' && status !== null && 'error' in status)
    appState.showAlert(t.folderFailed + failure((status as { error: { message?: string } }).error?.message ?? ''));
}

async function download(bucket: BucketRecord, rows: Row[], prefix: string) {
  const t = currentTexts().browse;
  if (rows.length === 0) return;
  const folder = (await openDialog({ directory: true }).catch(() => null))?.[0];
  if (!folder) return;
  try {
    const keys = await keysOf(rows, commands, bucket);
    const targets = downloadTargets(keys, prefix, folder, platformSeparator());
    appState.showAlert(t.downloadStarted.replace('{count}', String(targets.length)));
    await downloads.start(targets, (key, path, id) => commands.download(bucket, key, path, id));
  } catch (err) {
    appState.showAlert(t.downloadFailed + failure(err));
  }
}

async function openObject(bucket: BucketRecord, row: Row) {
  try {
    const link = await objectLink(bucket, row.key, linkDeps.presign, linkSettings(appState).validity);
    window.open(link.url, '_blank');
  } catch (err) {
    console.error('skiff: the link could not be made', err);
    appState.showAlert(currentTexts().browse.openFailed);
  }
}

async function upload(bucket: BucketRecord, prefix: string, paths: string[]) {
  const t = currentTexts().browse;
  try {
    const sent = await uploadHere(paths, bucket, prefix, { invoke, listen, submit: submitTo, ended: () => void listing.refresh() });
    if (sent.length > 0) appState.showAlert(t.uploading.replace('{count}', String(sent.length)).replace('{folder}', prefix || '/'));
  } catch (err) {
    appState.showAlert(currentTexts().tools.getFileDetailsFailed + ' ' + failure(err));
  }
}

function ToolButton({ Icon, label, name, onClick, disabled }: { Icon: LucideIcon; label: string; name: string; onClick: () => void; disabled?: boolean }) {
  return (
    <button type="button" class={`button browse-action browse-${name}`} title={label} aria-label={label} disabled={disabled} onClick={onClick}>
      <Icon size={16} aria-hidden="true" />
      <span class="browse-action-label">{label}</span>
    </button>
  );
}

export function BrowsePage() {
  const texts = currentTexts();
  const t = texts.browse;
  const buckets = useSignal<BucketRecord[] | null>(null);
  const panel = useRef<HTMLDivElement>(null);
  const scroll = usePanelView(panel);
  const view = listing.view.value;
  const rows = listing.rows.value;
  const chosen = listing.selected.value;
  const urls = thumbnails.urls.value;
  const filter = listing.filter.value;
  const bucket = view.bucket;
  const locale = appState.appSetting.value.locale;

  useEffect(() => {
    let current = true;
    db.buckets.list().then(
      (records) => {
        if (!current) return;
        buckets.value = records;
        const shown = listing.view.peek().bucket;
        const still = shown && records.find((record) => record.id === shown.id);
        if (!still) void openFolder(pickBucket(records, appState.appSetting.peek().defaultBucketId)?.value ?? null, '');
      },
      (err: unknown) => {
        console.error('skiff: the bucket list cannot be read:', err);
        if (current) buckets.value = [];
      },
    );
    return () => {
      current = false;
    };
  }, []);

  useEffect(
    () =>
      dropHere.take((paths) => {
        const { bucket: target, prefix } = listing.view.peek();
        if (!target) return false;
        void upload(target, prefix, paths);
        return true;
      }),
    [],
  );

  const height = rowHeight();
  const slice = runningSlice(rows.length, height, scroll.top, scroll.height);
  const shownRows = rows.slice(slice.start, slice.end);

  // More rows when the end comes near; not while filtering, which would walk the whole folder.
  useEffect(() => {
    if (filter.trim() === '' && !view.complete && !view.loading && view.error === null && slice.end + LOAD_AHEAD >= rows.length)
      void listing.loadMore();
  }, [slice.end, rows.length, view.complete, view.loading, view.error, filter]);

  useEffect(() => {
    if (!bucket) return;
    thumbnails.want(
      bucket,
      shownRows.flatMap((row) => (row.kind === 'object' && hasThumbnail(row.key, row.size) ? [{ key: row.key, etag: row.etag }] : [])),
    );
  }, [bucket, slice.start, slice.end, rows]);

  const events = useMemo<RowEvents>(() => {
    const onOpen = (row: Row) => {
      const target = listing.view.peek().bucket;
      if (!target) return;
      if (row.kind === 'folder') void openFolder(target, row.key).then(() => panel.current?.scrollTo(0, 0));
      else showPreview(appState, target, row, thumbnailService, commands.download);
    };
    return {
      onOpen,
      onToggle: (row) => listing.toggle(row.key),
      onChoose: (row, adding) => (adding ? listing.toggle(row.key) : listing.selectOnly(row.key)),
      onKey(row, event) {
        const item = event.currentTarget as HTMLElement;
        const move = (step: number) => {
          const next = (step > 0 ? item.nextElementSibling : item.previousElementSibling) as HTMLElement | null;
          if (next?.classList.contains('browse-row')) next.focus();
          else panel.current?.scrollBy(0, step * rowHeight());
        };
        if (event.key === 'Enter') onOpen(row);
        else if (event.key === ' ') listing.toggle(row.key);
        else if (event.key === 'ArrowDown') move(1);
        else if (event.key === 'ArrowUp') move(-1);
        else if (event.key === 'Delete') {
          if (!listing.selected.peek().has(row.key)) listing.selectOnly(row.key);
          void actions.remove();
        } else if (event.key === 'F2') {
          listing.selectOnly(row.key);
          void actions.rename();
        } else return;
        event.preventDefault();
      },
    };
  }, []);

  const actions = useMemo(
    () => ({
      async remove() {
        const target = listing.view.peek().bucket;
        if (target && (await deleteRows(chosenRows(), target, actionDeps()))) await listing.refresh();
      },
      async rename() {
        const target = listing.view.peek().bucket;
        const [row] = chosenRows();
        if (!target || !row) return;
        const typed = await askName(appState, currentTexts().browse.renameTitle, nameIn(listing.view.peek().prefix, row.key));
        if (typed !== null && (await renameRow(row, typed, target, actionDeps()))) await listing.refresh();
      },
    }),
    [],
  );

  const list = buckets.value;
  const chosenList = bucket ? chosenRows() : [];
  const oneObject = chosenList.length === 1 && chosenList[0].kind === 'object' ? chosenList[0] : null;
  const objectsChosen = chosenList.filter((row) => row.kind === 'object');

  return (
    <section class="page browse-page">
      <h1>{t.title}</h1>
      {list !== null && list.length === 0 ? (
        <div class="bucket-warning" role="alert">
          {texts.common.noBucketWarning}
        </div>
      ) : (
        <div class="bucket-selector">
          <label for="browse-bucket">{t.bucket}</label>
          <select
            id="browse-bucket"
            class="field"
            value={bucket?.id === undefined ? '' : String(bucket.id)}
            onChange={(e) => {
              const record = list?.find((r) => String(r.id) === e.currentTarget.value);
              if (record) void openFolder(record, '');
            }}
          >
            {!bucket && <option value="" disabled />}
            {(list ?? []).map((record) => (
              <option key={record.id} value={String(record.id)}>
                {record.bucketName}
              </option>
            ))}
          </select>
        </div>
      )}
      {bucket && (
        <>
          <nav class="browse-crumbs" aria-label={t.path}>
            <button type="button" class="browse-crumb" data-prefix="" aria-current={view.prefix === '' ? 'location' : undefined} onClick={() => void openFolder(bucket, '')}>
              {t.top}
            </button>
            {crumbsOf(view.prefix).map((crumb) => (
              <span class="browse-crumb-step" key={crumb.prefix}>
                <ChevronRight size={14} aria-hidden="true" />
                <button
                  type="button"
                  class="browse-crumb"
                  data-prefix={crumb.prefix}
                  aria-current={crumb.prefix === view.prefix ? 'location' : undefined}
                  onClick={() => void openFolder(bucket, crumb.prefix)}
                >
                  {crumb.label}
                </button>
              </span>
            ))}
          </nav>
          <div class="browse-toolbar">
            <input
              type="search"
              class="field browse-filter"
              placeholder={t.filter}
              aria-label={t.filter}
              value={filter}
              onInput={(e) => {
                listing.filter.value = e.currentTarget.value;
              }}
            />
            <ToolButton Icon={FolderPlus} name="new-folder" label={t.newFolder} onClick={() => void newFolder(bucket, view.prefix)} />
            <ToolButton
              Icon={Upload}
              name="upload"
              label={t.upload}
              onClick={() =>
                void openDialog({ directory: false }).then((paths) => {
                  if (paths && paths.length > 0) void upload(bucket, view.prefix, paths);
                })
              }
            />
            <ToolButton Icon={RefreshCw} name="refresh" label={t.refresh} onClick={() => void listing.refresh()} />
          </div>
          <div class="browse-selection" aria-live="polite">
            <span class="browse-selected-count">{t.selected.replace('{count}', String(chosenList.length))}</span>
            <ToolButton Icon={Eye} name="preview" label={t.preview} disabled={!oneObject} onClick={() => oneObject && events.onOpen(oneObject)} />
            <ToolButton Icon={Copy} name="copy-link" label={t.copyLink} disabled={objectsChosen.length === 0} onClick={() => void copyLinks(objectsChosen.map((row) => ({ key: row.key, bucket, recordedUrl: '' })), linkDeps)} />
            <ToolButton Icon={Eye} name="open" label={t.open} disabled={!oneObject} onClick={() => oneObject && void openObject(bucket, oneObject)} />
            <ToolButton Icon={Download} name="download" label={t.download} disabled={chosenList.length === 0} onClick={() => void download(bucket, chosenList, view.prefix)} />
            <ToolButton Icon={Pencil} name="rename" label={t.rename} disabled={chosenList.length !== 1} onClick={() => void actions.rename()} />
            <ToolButton Icon={Trash2} name="delete" label={t.delete} disabled={chosenList.length === 0} onClick={() => void actions.remove()} />
          </div>
          <div class="browse-header" role="row">
            <span class="browse-cell browse-check-cell">
              <input
                type="checkbox"
                class="browse-check-all"
                aria-label={t.selectAll}
                checked={rows.length > 0 && chosen.size >= rows.length}
                onChange={(e) => (e.currentTarget.checked ? listing.selectAll() : listing.clearSelection())}
              />
            </span>
            <span class="browse-cell browse-icon" />
            <span class="browse-cell browse-name">{t.name}</span>
            <span class="browse-cell browse-size">{t.size}</span>
            <span class="browse-cell browse-date">{t.modified}</span>
          </div>
          <div class="browse-panel" ref={panel}>
            <ul class="browse-rows" role="grid" aria-rowcount={rows.length}>
              {slice.before > 0 && <li class="browse-spacer" aria-hidden="true" style={{ height: `${slice.before}px` }} />}
              {shownRows.map((row, i) => (
                <BrowseRow
                  key={row.key}
                  row={row}
                  index={slice.start + i}
                  chosen={chosen.has(row.key)}
                  thumbnail={urls.get(row.key)}
                  locale={locale}
                  {...events}
                />
              ))}
              {slice.after > 0 && <li class="browse-spacer" aria-hidden="true" style={{ height: `${slice.after}px` }} />}
            </ul>
            {view.loading && <p class="browse-message browse-loading">{t.loading}</p>}
            {view.error !== null && (
              <p class="browse-message browse-error" role="alert">
                {t.listFailed}
                {engineText(texts, view.error)}{' '}
                <button type="button" class="button browse-retry" onClick={() => void listing.loadMore()}>
                  {t.retry}
                </button>
              </p>
            )}
            {!view.loading && view.error === null && rows.length === 0 && (
              <p class="browse-message browse-empty">{filter.trim() === '' ? t.empty : t.noMatch.replace('{filter}', filter.trim())}</p>
            )}
            {filter.trim() !== '' && !view.complete && !view.loading && (
              <button type="button" class="button browse-more" onClick={() => void listing.loadMore()}>
                {t.more}
              </button>
            )}
          </div>
        </>
      )}
    </section>
  );
}
