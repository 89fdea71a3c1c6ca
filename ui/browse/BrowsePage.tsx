// The Browse screen (route "/browse"): a bucket, the path of folders to click
// back through, and the folders and objects of the folder shown, loaded a page
// at a time as the list scrolls. Only the rows in view are drawn, and only
// their pictures fetched. Actions work on the chosen rows; files dropped here
// are uploaded into the folder shown.
import { useSignal } from '@preact/signals';
import { useEffect, useRef } from 'preact/hooks';
import { usePanelView } from '../frame/panelView';
import { appState } from '../state/appState';
import { db } from '../state/store';
import type { BucketRecord } from '../state/types';
import { currentTexts } from '../texts';
import { pickBucket } from '../queue/queue';
import { dropHere } from '../queue/dropHere';
import { BrowseList } from './BrowseList';
import { BrowseToolbar } from './BrowseToolbar';
import { chosenRows, listing, openFolder, thumbnails } from './browsing';
import { BucketSelector } from './BucketSelector';
import { Crumbs } from './Crumbs';
import { upload } from './folderActions';
import { useRowEvents } from './rowEvents';
import { useRowsInView } from './rowsInView';
import { SelectionBar } from './SelectionBar';
import './browse.css';

export function BrowsePage() {
  const t = currentTexts().browse;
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

  const { slice, shownRows } = useRowsInView(scroll);
  const events = useRowEvents(panel);

  const list = buckets.value;
  const chosenList = bucket ? chosenRows() : [];

  return (
    <section class="page browse-page">
      <h1>{t.title}</h1>
      <BucketSelector list={list} bucket={bucket} />
      {bucket && (
        <>
          <Crumbs bucket={bucket} view={view} />
          <BrowseToolbar bucket={bucket} view={view} filter={filter} />
          <SelectionBar bucket={bucket} view={view} chosenList={chosenList} events={events} />
          <BrowseList panel={panel} view={view} rows={rows} chosen={chosen} urls={urls} filter={filter} locale={locale} events={events} slice={slice} shownRows={shownRows} />
        </>
      )}
    </section>
  );
}
