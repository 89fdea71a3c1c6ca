// The Browse list: the header row with its check box for all, then the panel
// that scrolls the rows drawn, between spacers that stand for the rest, and
// under them what the listing is doing (loading, failed, empty).
import type { RefObject } from 'preact';
import { currentTexts } from '../texts';
import { engineText } from '../texts/engineTexts';
import { BrowseRow, type RowEvents } from './BrowseRow';
import { listing } from './browsing';
import type { ListingView, Row } from './listing';
import type { useRowsInView } from './rowsInView';

interface Props {
  panel: RefObject<HTMLDivElement | null>;
  view: ListingView;
  rows: Row[];
  chosen: ReadonlySet<string>;
  urls: ReadonlyMap<string, string>;
  filter: string;
  locale: string;
  events: RowEvents;
}

export function BrowseList({ panel, view, rows, chosen, urls, filter, locale, events, slice, shownRows }: Props & ReturnType<typeof useRowsInView>) {
  const texts = currentTexts();
  const t = texts.browse;
  return (
    <>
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
  );
}
