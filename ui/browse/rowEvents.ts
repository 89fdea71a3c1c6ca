// What a row of the Browse list does when clicked or keyed: a folder opens, an
// object's preview opens; the arrows move between rows, Space chooses, Delete
// and F2 delete and rename.
import type { RefObject } from 'preact';
import { useMemo } from 'preact/hooks';
import { appState } from '../state/appState';
import type { RowEvents } from './BrowseRow';
import { commands, listing, openFolder } from './browsing';
import { rowActions } from './folderActions';
import type { Row } from './listing';
import { thumbnailService } from './native';
import { showPreview } from './PreviewDialog';
import { rowHeight } from './rowsInView';

export function useRowEvents(panel: RefObject<HTMLDivElement | null>) {
  return useMemo<RowEvents>(() => {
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
          void rowActions.remove();
        } else if (event.key === 'F2') {
          listing.selectOnly(row.key);
          void rowActions.rename();
        } else return;
        event.preventDefault();
      },
    };
  }, []);
}
