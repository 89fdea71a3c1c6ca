// Which rows of the Browse list are drawn: only those in view as the panel
// scrolls. The next page is asked for as the end comes near, and pictures are
// fetched only for the rows drawn.
import { useEffect } from 'preact/hooks';
import type { usePanelView } from '../frame/panelView';
import { runningSlice } from '../frame/window';
import { listing, thumbnails } from './browsing';
import { hasThumbnail } from './paths';

/** The fixed height of a row, as browse.css sets it. */
const ROW_REM = 2.75;
/** The next page is asked for when the rows drawn come this close to the last one loaded. */
const LOAD_AHEAD = 100;

export function rowHeight(): number {
  return ROW_REM * (parseFloat(getComputedStyle(document.documentElement).fontSize) || 16);
}

export function useRowsInView(scroll: ReturnType<typeof usePanelView>) {
  const view = listing.view.value;
  const rows = listing.rows.value;
  const filter = listing.filter.value;
  const bucket = view.bucket;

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

  return { slice, shownRows };
}
