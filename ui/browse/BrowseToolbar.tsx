// The bar above the Browse list: the filter by name, and New folder, Upload
// and Refresh for the folder shown.
import { FolderPlus, RefreshCw, Upload } from 'lucide-preact';
import { openDialog } from '../bridge/shellObjects';
import type { BucketRecord } from '../state/types';
import { currentTexts } from '../texts';
import { listing } from './browsing';
import { newFolder, upload } from './folderActions';
import type { ListingView } from './listing';
import { ToolButton } from './ToolButton';

export function BrowseToolbar({ bucket, view, filter }: { bucket: BucketRecord; view: ListingView; filter: string }) {
  const t = currentTexts().browse;
  return (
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
  );
}
