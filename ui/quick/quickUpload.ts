// Quick upload: the global shortcut and the tray menu send the clipboard (or
// chosen files), and files opened with Skiff or handed over by a later start,
// and captures (named by the capture name template), go the same way: at once, through the same intake, key checks and Upload press
// as the Upload screen, without showing the window. Only the items this
// intake added are sent; whatever was queued before stays queued. Runs one
// after the other, so a second press of the shortcut waits for the first.
import type { AppState } from '../state/appState';
import type { BucketRecord, UploadItem } from '../state/types';
import { captureName } from '../capture/captureName';
import { captureSettings } from '../capture/captureSettings';
import { currentTexts } from '../texts';
import { pickBucket } from '../upload/queue';

/** Where the items come from: the clipboard, the open dialog, paths the shell was given, or a capture (Base64 PNG). */
export type QuickSource = 'clipboard' | 'files' | { paths: readonly string[] } | { capture: string };

export interface QuickUploadDeps {
  state: AppState;
  intake: {
    importClipboard(): Promise<void>;
    selectFiles(): Promise<void>;
    addPaths(paths: readonly string[]): Promise<number>;
    addImageItem(base64: string, name?: string): void;
  };
  /** The local time of "now"; the real clock unless a test sets one. */
  now?: () => Date;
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
  run(from: QuickSource): Promise<void>;
}

/** A capture's queue name, by the capture name template in force. */
function captureItemName(state: AppState, base64: string, at: Date): string {
  return captureName(captureSettings(state.appSetting.peek()).nameTemplate, at, () => Uint8Array.from(atob(base64), (c) => c.charCodeAt(0)));
}

export function createQuickUpload({ state, intake, buckets, keysAllow, submit, tell, now = () => new Date() }: QuickUploadDeps): QuickUpload {
  let last: Promise<void> = Promise.resolve();

  const bucketChosen = async () => {
    if (state.selectedBucket.peek()) return true;
    try {
      state.selectedBucket.value = pickBucket(await buckets(), state.appSetting.peek().defaultBucketId);
    } catch (err) {
      console.error('skiff: the bucket list cannot be read:', err);
    }
    return state.selectedBucket.peek() !== null;
  };

  const once = async (from: QuickSource) => {
    const before = new Set(state.files.peek().map((item) => item.id));
    const alertBefore = state.alertMessage.peek();
    if (from === 'clipboard') await intake.importClipboard();
    else if (from === 'files') await intake.selectFiles();
    else if ('capture' in from) intake.addImageItem(from.capture, captureItemName(state, from.capture, now()));
    else await intake.addPaths(from.paths);
    const added = state.files.peek().filter((item) => !before.has(item.id));
    if (added.length === 0) {
      // The intake's alert (an empty clipboard) goes to the desktop as well.
      const alert = state.alertMessage.peek();
      if (alert !== '' && alert !== alertBefore) tell(alert);
      return;
    }
    if (!(await bucketChosen())) {
      const text = currentTexts(state).common.noBucketWarning;
      state.showAlert(text);
      tell(text);
      return;
    }
    if (!(await keysAllow(added))) return;
    await submit(added);
  };

  return {
    run(from) {
      last = last.then(() => once(from)).catch((err: unknown) => console.error('skiff: quick upload failed', err));
      return last;
    },
  };
}
