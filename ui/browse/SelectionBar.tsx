// The bar of what is chosen: how many rows, and the actions on them (preview,
// copy link, open, download, rename, delete), each live when it applies.
import { Copy, Download, Eye, Pencil, Trash2 } from 'lucide-preact';
import { copyLinks } from '../links/copy';
import { linkDeps } from '../links/native';
import type { BucketRecord } from '../state/types';
import { currentTexts } from '../texts';
import type { RowEvents } from './BrowseRow';
import { download, openObject, rowActions } from './folderActions';
import type { ListingView, Row } from './listing';
import { ToolButton } from './ToolButton';

export function SelectionBar({ bucket, view, chosenList, events }: { bucket: BucketRecord; view: ListingView; chosenList: Row[]; events: RowEvents }) {
  const t = currentTexts().browse;
  const oneObject = chosenList.length === 1 && chosenList[0].kind === 'object' ? chosenList[0] : null;
  const objectsChosen = chosenList.filter((row) => row.kind === 'object');
  return (
    <div class="browse-selection" aria-live="polite">
      <span class="browse-selected-count">{t.selected.replace('{count}', String(chosenList.length))}</span>
      <ToolButton Icon={Eye} name="preview" label={t.preview} disabled={!oneObject} onClick={() => oneObject && events.onOpen(oneObject)} />
      <ToolButton Icon={Copy} name="copy-link" label={t.copyLink} disabled={objectsChosen.length === 0} onClick={() => void copyLinks(objectsChosen.map((row) => ({ key: row.key, bucket, recordedUrl: '' })), linkDeps)} />
      <ToolButton Icon={Eye} name="open" label={t.open} disabled={!oneObject} onClick={() => oneObject && void openObject(bucket, oneObject)} />
      <ToolButton Icon={Download} name="download" label={t.download} disabled={chosenList.length === 0} onClick={() => void download(bucket, chosenList, view.prefix)} />
      <ToolButton Icon={Pencil} name="rename" label={t.rename} disabled={chosenList.length !== 1} onClick={() => void rowActions.rename()} />
      <ToolButton Icon={Trash2} name="delete" label={t.delete} disabled={chosenList.length === 0} onClick={() => void rowActions.remove()} />
    </div>
  );
}
