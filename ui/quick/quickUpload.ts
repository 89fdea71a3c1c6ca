// Quick upload: the global shortcut and the tray menu send the clipboard (or
// chosen files), and files opened with Skiff or handed over by a later start,
// and captures (named by the capture name template, their keys kept apart from
// other captures of the moment), go the same way: at once, through the same intake, key checks and Upload press
// as the Upload screen, without showing the window. Only the items this
// intake added are sent; whatever was queued before stays queued. Runs one
// after the other, so a second press of the shortcut waits for the first.
// Each run answers what came of it: what `submit` answered and the ids of the
// items it sent, or the words that told why nothing went (for the local upload
// server). Paths may name a bucket of their own (a watched folder's): it
// stands in for the selected one while they are taken in and sent, names
// included.
import type { AppState } from '../state/appState';
import type { BucketRecord, SelectedBucket, UploadItem } from '../state/types';
import { captureName } from '../capture/captureName';
import { captureSettings } from '../capture/captureSettings';
import { currentTexts } from '../texts';
import { pickBucket } from '../queue/queue';

/**
 * Where the items come from: the clipboard, the open dialog, paths the shell was given (with the
 * bucket they go to when not the selected one), or a capture (Base64 PNG).
 */
export type QuickSource =
  | 'clipboard'
  | 'files'
  | { paths: readonly string[]; bucket?: SelectedBucket }
  | { capture: string };

/** What one run came to: what `submit` answered, or why nothing was sent. */
export type QuickOutcome<Sent> = { sent: Sent; ids: string[] } | { problem: string };

export interface QuickUploadDeps<Sent> {
  state: AppState;
  intake: {
    importClipboard(): Promise<void>;
    selectFiles(): Promise<void>;
    addPaths(paths: readonly string[]): Promise<number>;
    addImageItem(base64: string, name?: string): void;
  };
  /** The local time of "now"; the real clock unless a test sets one. */
  now?: () => Date;
  /**
   * The key a capture named `key` at `at` goes under, kept apart from the other captures of the
   * moment, this window's and those of `skiff capture` alike; `key` itself when absent.
   */
  claimCaptureKey?: (key: string, at: Date) => Promise<string>;
  /** The registered buckets, read when none is selected yet. */
  buckets: () => Promise<BucketRecord[]>;
  /** Whether the keys of these items let them go (an alert or a question otherwise). */
  keysAllow: (items: readonly UploadItem[]) => Promise<boolean>;
  /** Sends these queue items as one Upload press; false when they did not go (after an alert). */
  submit: (items: readonly UploadItem[]) => Promise<Sent | false>;
  /** Said where the window may be hidden: the same words as the alert. */
  tell: (text: string) => void;
}

/** The position of the given path an item was listed from (the path itself or a folder holding it). */
function pathRank(item: UploadItem, paths: readonly string[]): number {
  const file = 'filePath' in item.source ? item.source.filePath : '';
  const rank = paths.findIndex((path) => file === path || (file.startsWith(path) && '/\\'.includes(file[path.length])));
  return rank < 0 ? paths.length : rank;
}

/** The items in the order of the paths given: listings answer in any order, a client's links must not. */
function inPathOrder(items: readonly UploadItem[], paths: readonly string[]): UploadItem[] {
  return [...items].sort((a, b) => pathRank(a, paths) - pathRank(b, paths));
}

export interface QuickUpload<Sent> {
  run(from: QuickSource): Promise<QuickOutcome<Sent>>;
}

/** A capture's queue name, by the capture name template in force. */
function captureItemName(state: AppState, base64: string, at: Date): string {
  return captureName(captureSettings(state.appSetting.peek()).nameTemplate, at, () => Uint8Array.from(atob(base64), (c) => c.charCodeAt(0)));
}

export function createQuickUpload<Sent>({
  state,
  intake,
  buckets,
  keysAllow,
  submit,
  tell,
  now = () => new Date(),
  claimCaptureKey = async (key) => key,
}: QuickUploadDeps<Sent>): QuickUpload<Sent> {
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

  const once = async (from: QuickSource): Promise<QuickOutcome<Sent>> => {
    if (typeof from !== 'object' || !('bucket' in from) || !from.bucket) return send(from);
    const selected = state.selectedBucket.peek();
    state.selectedBucket.value = from.bucket;
    try {
      return await send(from);
    } finally {
      state.selectedBucket.value = selected;
    }
  };

  const send = async (from: QuickSource): Promise<QuickOutcome<Sent>> => {
    const before = new Set(state.files.peek().map((item) => item.id));
    const alertBefore = state.alertMessage.peek();
    if (from === 'clipboard') await intake.importClipboard();
    else if (from === 'files') await intake.selectFiles();
    else if ('capture' in from) {
      const at = now();
      intake.addImageItem(from.capture, await claimCaptureKey(captureItemName(state, from.capture, at), at));
    }
    else await intake.addPaths(from.paths);
    const found = state.files.peek().filter((item) => !before.has(item.id));
    const added = typeof from === 'object' && 'paths' in from ? inPathOrder(found, from.paths) : found;
    if (added.length === 0) {
      // The intake's alert (an empty clipboard) goes to the desktop as well.
      const alert = state.alertMessage.peek();
      if (alert !== '' && alert !== alertBefore) tell(alert);
      return { problem: alert !== alertBefore ? alert : currentTexts(state).quick.nothingAdded };
    }
    if (!(await bucketChosen())) {
      const text = currentTexts(state).common.noBucketWarning;
      state.showAlert(text);
      tell(text);
      return { problem: text };
    }
    // A refusal or a failed press said why in an alert.
    const why = () => state.alertMessage.peek() || currentTexts(state).quick.notSent;
    if (!(await keysAllow(added))) return { problem: why() };
    const sent = await submit(added);
    return sent === false ? { problem: why() } : { sent, ids: added.map((item) => item.id) };
  };

  return {
    run(from) {
      const run = last.then(() => once(from));
      last = run.catch((err: unknown) => console.error('skiff: quick upload failed', err));
      return run.catch((err: unknown) => ({ problem: String(err) }));
    },
  };
}
