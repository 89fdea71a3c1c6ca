// What the Browse screen's buttons and keys do: a new folder, download, open
// an object, upload into the folder shown, and delete or rename the chosen rows.
import { signal } from '@preact/signals';
import { invoke, listen } from '../bridge';
import { openDialog } from '../bridge/shellObjects';
import { downloads } from '../downloads/downloads';
import { confirm } from '../frame/confirm';
import { linkSettings } from '../links/copy';
import { linkDeps } from '../links/native';
import { objectLink } from '../links/objectLink';
import { platformSeparator } from '../queue/intake';
import { submitUpload } from '../queue/queue';
import { appState } from '../state/appState';
import type { BucketRecord, UploadItem } from '../state/types';
import { currentTexts } from '../texts';
import { engineText } from '../texts/engineTexts';
import { fill } from '../texts/fill';
import { type ActionDeps, deleteRows, keysOf, renameRow } from './actions';
import { chosenRows, commands, listing, openFolder } from './browsing';
import { downloadInto } from './downloadInto';
import type { Row } from './listing';
import { askName } from './NameDialog';
import { askReplace } from './ReplaceDialog';
import { nameIn } from './paths';
import { browseServices } from './services';
import { queuePrefix, uploadHere, whenEnded } from './uploadHere';

const actionDeps = (): ActionDeps => ({
  commands,
  ask: (question) => confirm(appState, question),
  alert: (text) => appState.showAlert(text),
  texts: currentTexts,
});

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

export async function newFolder(bucket: BucketRecord, prefix: string) {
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

export async function download(bucket: BucketRecord, rows: Row[], prefix: string) {
  const t = currentTexts().browse;
  if (rows.length === 0) return;
  const folder = (await openDialog({ directory: true }).catch(() => null))?.[0];
  if (!folder) return;
  try {
    const keys = await keysOf(rows, commands, bucket);
    await downloadInto(keys, prefix, folder, platformSeparator(), {
      existing: async (paths) => new Set(await invoke<string[]>('find_existing_paths', { paths })),
      ask: (question) => askReplace(appState, question),
      downloads,
      download: (key, path, id, place) => commands.download(bucket, key, path, id, place),
      announce: (started, refused) => {
        if (started > 0) appState.showAlert(fill(t.downloadStarted, { count: started }));
        else if (refused > 0) appState.showAlert(fill(t.downloadRefused, { count: refused }));
      },
    });
  } catch (err) {
    appState.showAlert(t.downloadFailed + failure(err));
  }
}

export async function openObject(bucket: BucketRecord, row: Row) {
  try {
    const link = await objectLink(bucket, row.key, linkDeps.presign, linkSettings(appState).validity);
    window.open(link.url, '_blank');
  } catch (err) {
    console.error('skiff: the link could not be made', err);
    appState.showAlert(currentTexts().browse.openFailed);
  }
}

export async function upload(bucket: BucketRecord, prefix: string, paths: string[]) {
  const t = currentTexts().browse;
  try {
    const sent = await uploadHere(paths, bucket, prefix, { invoke, listen, submit: submitTo, ended: () => void listing.refresh() });
    if (sent.length > 0) appState.showAlert(fill(t.uploading, { count: sent.length, folder: prefix || '/' }));
  } catch (err) {
    appState.showAlert(currentTexts().tools.getFileDetailsFailed + ' ' + failure(err));
  }
}

/** Delete and rename, on the rows chosen when they run. */
export const rowActions = {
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
};
