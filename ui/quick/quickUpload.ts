// Quick upload: the global shortcut and the tray menu send the clipboard (or
// chosen files), and files opened with Skiff or handed over by a later start
// go the same way: at once, through the same intake, key checks and Upload press
// as the Upload screen, without showing the window. Only the items this
// intake added are sent; whatever was queued before stays queued. Runs one
// after the other, so a second press of the shortcut waits for the first.
// Paths may name a bucket of their own (a watched folder's): it stands in for
// the selected one while they are taken in and sent, names included.
import type { AppState } from '../state/appState';
import type { BucketRecord, SelectedBucket, UploadItem } from '../state/types';
import { currentTexts } from '../texts';
import { pickBucket } from '../upload/queue';

/** Where the items come from: the clipboard, the open dialog, or paths the shell was given. */
export type QuickSource = 'clipboard' | 'files' | { paths: readonly string[]; bucket?: SelectedBucket };

export interface QuickUploadDeps {
  state: AppState;
  intake: { importClipboard(): Promise<void>; selectFiles(): Promise<void>; addPaths(paths: readonly string[]): Promise<number> };
  /** The registered buckets, read when none is selected yet. */
  buckets: () => Promise<BucketRecord[]>;
  /** Whether the keys of these items let them go (an alert or a question otherwise). */
  keysAllow: (items: readonly UploadItem[]) => Promise<boolean>;
  /** Sends these queue items as one Upload press. */
  submit: (items: readonly UploadItem[]) => Promise<boolean>;
  /** Said where the window may be hidden: the same words as the alert. */
  tell: (text: string) => void;
}

export interface QuickUpload {
  /** The ids of the items it sent: none when nothing went. */
  run(from: QuickSource): Promise<string[]>;
}

export function createQuickUpload({ state, intake, buckets, keysAllow, submit, tell }: QuickUploadDeps): QuickUpload {
  let last: Promise<unknown> = Promise.resolve();

  const bucketChosen = async () => {
    if (state.selectedBucket.peek()) return true;
    try {
      state.selectedBucket.value = pickBucket(await buckets(), state.appSetting.peek().defaultBucketId);
    } catch (err) {
      console.error('skiff: the bucket list cannot be read:', err);
    }
    return state.selectedBucket.peek() !== null;
  };

  const once = async (from: QuickSource): Promise<string[]> => {
    if (typeof from !== 'object' || !from.bucket) return send(from);
    const selected = state.selectedBucket.peek();
    state.selectedBucket.value = from.bucket;
    try {
      return await send(from);
    } finally {
      state.selectedBucket.value = selected;
    }
  };

  const send = async (from: QuickSource): Promise<string[]> => {
    const before = new Set(state.files.peek().map((item) => item.id));
    const alertBefore = state.alertMessage.peek();
    if (from === 'clipboard') await intake.importClipboard();
    else if (from === 'files') await intake.selectFiles();
    else await intake.addPaths(from.paths);
    const added = state.files.peek().filter((item) => !before.has(item.id));
    if (added.length === 0) {
      // The intake's alert (an empty clipboard) goes to the desktop as well.
      const alert = state.alertMessage.peek();
      if (alert !== '' && alert !== alertBefore) tell(alert);
      return [];
    }
    if (!(await bucketChosen())) {
      const text = currentTexts(state).common.noBucketWarning;
      state.showAlert(text);
      tell(text);
      return [];
    }
    if (!(await keysAllow(added))) return [];
    return (await submit(added)) ? added.map((item) => item.id) : [];
  };

  return {
    run(from) {
      const sent = last.then(() => once(from)).catch((err: unknown) => {
        console.error('skiff: quick upload failed', err);
        return [];
      });
      last = sent;
      return sent;
    },
  };
}
