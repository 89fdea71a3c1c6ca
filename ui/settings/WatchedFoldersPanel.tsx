// The Watched folders section of the Settings screen: each folder with its
// bucket, name template and whether it follows links, Add folder… and Stop watching, and under a folder
// why it waits (its bucket out of reach, the folder gone).
import { useEffect, useState } from 'preact/hooks';
import { appState } from '../state/appState';
import { db } from '../state/store';
import type { BucketRecord, WatchedFolder } from '../state/types';
import { currentTexts } from '../texts';
import { openDialog } from '../bridge/shellObjects';
import { settingsServices } from './services';
import { folderKey, watchedFolders } from '../watch/watch';

function FolderRow({ folder, index, buckets }: { folder: WatchedFolder; index: number; buckets: BucketRecord[] }) {
  const t = currentTexts().watch;
  const key = folderKey(folder.path);
  const { watch } = settingsServices();
  const pausedFor = watch.status.paused.value.get(key);
  const change = (patch: Partial<WatchedFolder>) =>
    appState.updateSettings({ watchedFolders: watchedFolders(appState).map((entry, i) => (i === index ? { ...entry, ...patch } : entry)) });
  return (
    <li class="watched-folder" data-folder={folder.path}>
      <div class="watched-path" title={folder.path}>
        {folder.path}
      </div>
      <label>
        {t.bucket}{' '}
        <select class="field watched-bucket" value={String(folder.bucketId)} onChange={(e) => change({ bucketId: Number(e.currentTarget.value) })}>
          {buckets.map((bucket) => (
            <option key={bucket.id} value={String(bucket.id)}>
              {bucket.bucketName}
            </option>
          ))}
        </select>
      </label>
      <label>
        {t.template}{' '}
        <input
          type="text"
          class="field watched-template"
          value={folder.template}
          placeholder={t.templateHint}
          spellcheck={false}
          onChange={(e) => change({ template: e.currentTarget.value.trim() })}
        />
      </label>
      <label>
        <input type="checkbox" class="watched-follow-links" checked={folder.followLinks === true} onChange={(e) => change({ followLinks: e.currentTarget.checked })} />{' '}
        {t.followLinks}
      </label>
      <button
        type="button"
        class="button watched-remove"
        onClick={() => appState.updateSettings({ watchedFolders: watchedFolders(appState).filter((_, i) => i !== index) })}
      >
        {t.remove}
      </button>
      {pausedFor !== undefined && (
        <p class="watched-notice watched-paused" role="status">
          {t.paused.replace('{bucket}', pausedFor)}
        </p>
      )}
      {watch.status.missing.value.has(key) && <p class="watched-notice watched-missing">{t.missing}</p>}
    </li>
  );
}

export function WatchedFoldersPanel() {
  const t = currentTexts().watch;
  const { watch } = settingsServices();
  // null until read: "add a bucket first" is said only once the list is known to be empty.
  const [buckets, setBuckets] = useState<BucketRecord[] | null>(null);
  useEffect(() => {
    db.buckets.list().then(setBuckets, (err: unknown) => console.error('skiff: the bucket list could not be read', err));
  }, [appState.modal.isShow.value]);
  const folders = watchedFolders(appState);
  const add = async () => {
    const chosen = await openDialog({ directory: true });
    const bucketId = appState.appSetting.peek().defaultBucketId ?? buckets?.[0]?.id;
    if (!chosen || bucketId === undefined) return;
    const known = new Set(watchedFolders(appState).map((folder) => folderKey(folder.path)));
    for (const path of chosen) if (!known.has(folderKey(path))) watch.add({ path, bucketId, template: '' });
  };
  return (
    <section class="panel watched-panel" aria-labelledby="watched-heading">
      <h2 id="watched-heading">{t.title}</h2>
      <p class="watched-intro">{t.intro}</p>
      {folders.length === 0 ? (
        <p class="watched-none">{t.none}</p>
      ) : (
        <ul class="watched-list">
          {folders.map((folder, index) => (
            <FolderRow key={folder.path} folder={folder} index={index} buckets={buckets ?? []} />
          ))}
        </ul>
      )}
      {buckets === null ? null : buckets.length === 0 ? (
        <p class="watched-notice">{t.noBucket}</p>
      ) : (
        <button type="button" class="button watched-add" onClick={() => void add()}>
          {t.add}
        </button>
      )}
    </section>
  );
}
