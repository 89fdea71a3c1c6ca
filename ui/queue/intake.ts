// Everything that enters the upload queue comes through here: chosen and
// dropped paths, the clipboard, and typed text. New items go to the end of the
// queue with an empty prefix; local files are never read here, only listed.
import type { ClipboardReader, OpenDialog } from '../bridge/shellObjects';
import type { Bridge } from '../bridge/bridge';
import type { AppState } from '../state/appState';
import { newItemId } from '../state/items';
import type { UploadItem } from '../state/types';
import { currentTexts, engineText } from '../texts';
import { type DefaultNames, createDefaultNames } from '../keys/defaultNames';
import type { Naming } from '../keys/naming';

export { defaultTextName, timestampName } from '../keys/defaultNames';

/**
 * One entry of `get_file_details`. `path` is the engine's wire form of the
 * path (a name that is not UTF-8 comes escaped), only ever handed back to the
 * engine; `relativePath` is its readable form, which keys are made from.
 */
export interface FileDetail {
  id: string;
  path: string;
  relativePath: string;
  isDir: boolean;
}

/** An entry of a picked folder that was left out: a link leading nowhere or round in a loop. */
export interface SkippedEntry {
  path: string;
  relativePath: string;
  /** The engine's text of why. */
  error: string;
}

/** The answer of `get_file_details` when asked for what it skipped. */
export interface FileListing {
  files: FileDetail[];
  skipped: SkippedEntry[];
}

/** The skipped entries named in one alert: at most this many lines, then how many more. */
export const SKIPPED_SHOWN = 5;

export type { ClipboardReader, OpenDialog };

export interface IntakeDeps {
  invoke: Bridge['invoke'];
  state: AppState;
  clipboard: ClipboardReader;
  openDialog: OpenDialog;
  /** The local time of "now"; the real clock unless a test sets one. */
  now?: () => Date;
  /** The platform's path separator. */
  separator?: string;
  /** Where pasted items get their names; a fresh sequence unless the program shares one. */
  names?: DefaultNames;
  /** The name template in force; without it items keep their plain names. */
  naming?: Naming;
  /** Told how many items a drop added, once they are in the queue. */
  announceDrop?: (count: number) => void;
  /** A screen that takes drops itself (Browse uploads them where it is): true when it took this one. */
  claimDrop?: (paths: string[]) => boolean;
}

/** The separator of the platform the program runs on: the backslash on Windows. */
export function platformSeparator(): string {
  const agent = typeof navigator === 'undefined' ? '' : navigator.userAgent;
  return /Windows/.test(agent) ? '\\' : '/';
}

/**
 * An object name from a relative path as the engine gives it: one leading
 * separator dropped, every other separator turned into "/". Nothing else
 * changes: no trimming, no merging of repeated separators.
 */
export function toRemotePath(relativePath: string, separator: string = platformSeparator()): string {
  const rest = relativePath.startsWith(separator) ? relativePath.slice(separator.length) : relativePath;
  return separator === '/' ? rest : rest.split(separator).join('/');
}

// Tested in this order; the first match decides.
const IMAGE_SIGNATURES: ReadonlyArray<readonly [start: string, mediaType: string, extension: string]> = [
  ['iVBORw0KGgo', 'image/png', '.png'],
  ['/9j/', 'image/jpeg', '.jpg'],
  ['R0lGODlh', 'image/gif', '.gif'],
  ['UklGR', 'image/webp', '.webp'],
];

/** What an image item stores, and the extension of its name, for Base64 image data. */
export function imageContent(base64: string): { fileContent: string; extension: string } {
  for (const [start, mediaType, extension] of IMAGE_SIGNATURES) {
    if (base64.startsWith(start)) return { fileContent: `data:${mediaType};base64,${base64}`, extension };
  }
  // An unknown format is kept bare and named as a PNG.
  return { fileContent: base64, extension: '.png' };
}

export function fileItem(detail: FileDetail, separator: string = platformSeparator()): UploadItem {
  return {
    id: detail.id,
    type: 'file',
    source: { filePath: detail.path },
    remoteFilename: toRemotePath(detail.relativePath, separator),
    remoteFilenamePrefix: '',
  };
}

export interface Intake {
  /**
   * Lists every path at once; the paths' files join the queue in the order of the paths, each as soon as the paths
   * before it have. Settles when all have, with
   * how many joined; one alert names the entries of picked folders that were left out.
   */
  addPaths(paths: readonly string[]): Promise<number>;
  /** Text, then an image, then files, as far as the clipboard holds each; an alert when it holds none. */
  importClipboard(): Promise<void>;
  addTextItem(text: string, name: string): void;
  /** A picture from Base64 data, under `name` when given, else the next default name. */
  addImageItem(base64: string, name?: string): void;
  selectFiles(): Promise<void>;
  selectFolders(): Promise<void>;
  /** Takes every drop recorded in `drag.paths` into the queue; returns its stop. */
  startDroppedPathsIntake(): () => void;
}

export function createIntake({
  invoke,
  state,
  clipboard,
  openDialog,
  now = () => new Date(),
  separator,
  names = createDefaultNames(),
  naming,
  announceDrop,
  claimDrop,
}: IntakeDeps): Intake {
  const sep = () => separator ?? platformSeparator();
  const append = (items: UploadItem[]) => {
    if (items.length > 0) state.files.value = [...state.files.value, ...items];
  };

  // A file that cannot be hashed keeps its plain name; the user hears of it once per path.
  const named = async (items: UploadItem[], details: FileDetail[]): Promise<UploadItem[]> => {
    if (!naming || naming.plain()) return items;
    const at = now();
    let failed = false;
    const renamed = await Promise.all(
      items.map(async (item, i) => {
        try {
          return { ...item, remoteFilename: await naming.fileName(item.remoteFilename, details[i].path, at) };
        } catch (err) {
          console.error(`skiff: ${details[i].path} could not be hashed for its name:`, err);
          failed = true;
          return item;
        }
      }),
    );
    if (failed) state.showAlert(currentTexts(state).names.hashFailed);
    return renamed;
  };

  // A path's files, named; nothing when it cannot be listed.
  const listPath = async (path: string): Promise<{ items: UploadItem[]; skipped: SkippedEntry[] }> => {
    try {
      const { files, skipped } = await invoke<FileListing>('get_file_details', { path, reportSkipped: true });
      const s = sep();
      return { items: await named(files.map((detail) => fileItem(detail, s)), files), skipped };
    } catch (err) {
      console.error(`skiff: get_file_details failed for ${path}:`, err);
      state.showAlert(currentTexts(state).tools.getFileDetailsFailed);
      return { items: [], skipped: [] };
    }
  };

  // All calls go out before any answer is awaited, so they run side by side.
  // The answers come back in any order, but the queue takes the paths' files
  // in the order the paths were given: each answer waits for those before it.
  const listAll = async (paths: readonly string[]) => {
    const answers: Array<UploadItem[] | undefined> = paths.map(() => undefined);
    let next = 0;
    let count = 0;
    const listed = await Promise.all(
      paths.map(async (path, i) => {
        const one = await listPath(path);
        answers[i] = one.items;
        for (; next < answers.length && answers[next] !== undefined; next += 1) {
          append(answers[next]!);
          count += answers[next]!.length;
          answers[next] = [];
        }
        return one.skipped;
      }),
    );
    return { count, skipped: listed.flat() };
  };

  // One alert for everything a press or a drop left out, each entry with why.
  const tellSkipped = (skipped: readonly SkippedEntry[]) => {
    if (skipped.length === 0) return;
    const texts = currentTexts(state);
    const t = texts.tools;
    const lines = skipped
      .slice(0, SKIPPED_SHOWN)
      .map((entry) => `${toRemotePath(entry.relativePath, sep())}: ${engineText(texts, entry.error)}`);
    if (skipped.length > SKIPPED_SHOWN) lines.push(t.skippedMore.replace('{count}', String(skipped.length - SKIPPED_SHOWN)));
    state.showAlert([t.skipped.replace('{count}', String(skipped.length)), ...lines].join('\n'));
  };

  const addPaths: Intake['addPaths'] = async (paths) => {
    const { count, skipped } = await listAll(paths);
    tellSkipped(skipped);
    return count;
  };

  const addTextItem: Intake['addTextItem'] = (text, name) => {
    append([{ id: newItemId(), type: 'text', source: { fileContent: text }, remoteFilename: name, remoteFilenamePrefix: '' }]);
  };

  /** A pasted item's name: the next default name of its second, through the template in force. */
  const contentName = (extension: string, bytes: () => Uint8Array) => {
    const at = now();
    const plain = names.next(at, extension);
    return naming ? naming.contentName(plain, bytes, at) : plain;
  };

  const addImageItem: Intake['addImageItem'] = (base64, given) => {
    const { fileContent, extension } = imageContent(base64);
    const name = given ?? contentName(extension, () => Uint8Array.from(atob(base64), (c) => c.charCodeAt(0)));
    append([{ id: newItemId(), type: 'image', source: { fileContent }, remoteFilename: name, remoteFilenamePrefix: '' }]);
  };

  const importClipboard: Intake['importClipboard'] = async () => {
    let files: string[] = [];
    let found = false;
    try {
      if (await clipboard.hasText()) {
        const text = await clipboard.readText();
        // An empty text is nothing to upload; a text of blanks is still a text.
        if (text !== '') {
          addTextItem(text, contentName('.txt', () => new TextEncoder().encode(text)));
          found = true;
        }
      }
      if (await clipboard.hasImage()) {
        addImageItem(await clipboard.readImage());
        found = true;
      }
      if (await clipboard.hasFiles()) files = await clipboard.readFiles();
    } catch (err) {
      // Items of the steps before stay; the user is not told.
      console.error('clipboard error:', err);
      return;
    }
    if (!found && files.length === 0) {
      state.showAlert(currentTexts(state).quick.emptyClipboard);
      return;
    }
    await addPaths(files);
  };

  const select = async (directory: boolean) => {
    let chosen: string[] | null;
    try {
      chosen = await openDialog({ directory });
    } catch (err) {
      console.error('skiff: the open dialog failed:', err);
      return;
    }
    if (chosen && chosen.length > 0) await addPaths(chosen);
  };

  // Taken a moment after the drop is recorded, so that everyone watching
  // drag.paths sees the drop before the list is emptied again.
  const startDroppedPathsIntake: Intake['startDroppedPathsIntake'] = () => {
    let running = true;
    const stop = state.drag.paths.subscribe((paths) => {
      if (paths.length === 0) return;
      queueMicrotask(() => {
        if (!running) return;
        // A later drop in the meantime is taken by its own turn.
        if (state.drag.paths.value === paths) state.setDroppedPaths([]);
        if (claimDrop?.(paths)) return;
        void listAll(paths).then(({ count, skipped }) => {
          if (count > 0) announceDrop?.(count);
          // After the announcement, so that what was left out is what stays in view.
          tellSkipped(skipped);
        });
      });
    });
    return () => {
      running = false;
      stop();
    };
  };

  return {
    addPaths,
    importClipboard,
    addTextItem,
    addImageItem,
    selectFiles: () => select(false),
    selectFolders: () => select(true),
    startDroppedPathsIntake,
  };
}
