// One row of the Browse list: the check box that chooses it, a thumbnail or
// an icon, the name (a folder's opens it), the size and the date.
import { File, Folder } from 'lucide-preact';
import { memo } from 'preact/compat';
import { currentTexts } from '../texts';
import { sizeText } from '../texts/formats';
import { dateText } from './format';
import type { Row } from './listing';

export interface RowEvents {
  /** A folder opens; an object's preview opens. */
  onOpen(row: Row): void;
  onToggle(row: Row): void;
  onChoose(row: Row, adding: boolean): void;
  onKey(row: Row, event: KeyboardEvent): void;
}

interface Props extends RowEvents {
  row: Row;
  index: number;
  chosen: boolean;
  /** A data URL, '' when there is none to show, undefined while it may come. */
  thumbnail: string | undefined;
  /** Not read here: a change of language must redraw the row, which is kept while its props stay. */
  locale: string;
}

export const BrowseRow = memo(function BrowseRow({ row, index, chosen, thumbnail, onOpen, onToggle, onChoose, onKey }: Props) {
  const t = currentTexts().browse;
  const isFolder = row.kind === 'folder';
  return (
    <li
      class={chosen ? 'browse-row chosen' : 'browse-row'}
      role="row"
      aria-selected={chosen}
      tabIndex={0}
      data-key={row.key}
      data-index={index}
      data-kind={row.kind}
      onClick={(e) => onChoose(row, e.ctrlKey || e.metaKey)}
      onDblClick={() => onOpen(row)}
      onKeyDown={(e) => onKey(row, e)}
    >
      <span class="browse-cell browse-check-cell" role="gridcell">
        <input
          type="checkbox"
          class="browse-check"
          tabIndex={-1}
          checked={chosen}
          aria-label={t.select.replace('{name}', row.name)}
          onClick={(e) => e.stopPropagation()}
          onChange={() => onToggle(row)}
        />
      </span>
      {/* data-thumbnail="none": the shell could not make one (the picture is damaged, or too large to decode). */}
      <span class="browse-cell browse-icon" role="gridcell" aria-hidden="true" data-thumbnail={thumbnail === '' ? 'none' : undefined}>
        {thumbnail ? <img class="browse-thumbnail" src={thumbnail} alt="" /> : isFolder ? <Folder size={20} /> : <File size={20} />}
      </span>
      <span class="browse-cell browse-name" role="gridcell" title={row.key}>
        {isFolder ? (
          <button
            type="button"
            class="browse-folder-link"
            tabIndex={-1}
            onClick={(e) => {
              e.stopPropagation();
              onOpen(row);
            }}
          >
            {row.name}
          </button>
        ) : (
          row.name
        )}
      </span>
      <span class="browse-cell browse-size" role="gridcell">
        {row.kind === 'object' ? sizeText(row.size) : t.folder}
      </span>
      <span class="browse-cell browse-date" role="gridcell">
        {row.kind === 'object' ? dateText(row.lastModified) : ''}
      </span>
    </li>
  );
});
