// The shell's own objects on the web channel (its `dialog` and `clipboard`
// here), spoken to with the same call/reply plumbing as the engine's commands.
import { type Bridge, type SkiffObject, createBridge } from './bridge';
import { connectQtObject } from './qt';

type CallObject = Pick<SkiffObject, 'invoke' | 'replied'>;

/** Calls to a shell object that answers like the store: invoke(callId, operation, argsJson), replied(...). */
export function objectBridge(name: string): Bridge {
  return createBridge(() =>
    connectQtObject<CallObject>(name).then((object) => ({
      invoke: (callId, operation, argsJson) => object.invoke(callId, operation, argsJson),
      replied: object.replied,
      emitted: { connect: () => {} }, // these objects send no events
    })),
  );
}

/** The shell's clipboard, as far as the intake reads it. */
export interface ClipboardReader {
  hasText(): Promise<boolean>;
  readText(): Promise<string>;
  hasImage(): Promise<boolean>;
  /** Base64 of an encoded image file. */
  readImage(): Promise<string>;
  hasFiles(): Promise<boolean>;
  /** Absolute local paths. */
  readFiles(): Promise<string[]>;
}

/** The shell's open dialog: the chosen absolute paths, or null when cancelled. */
export type OpenDialog = (options: { directory: boolean }) => Promise<string[] | null>;

let dialogBridge: Bridge | null = null;
let clipboardBridge: Bridge | null = null;
// Opened on first use, so a page that never needs them never asks.
const dialogCall = <T>(operation: string, args?: object) => (dialogBridge ??= objectBridge('dialog')).invoke<T>(operation, args);
const clipboardCall = <T>(operation: string, args?: object) =>
  (clipboardBridge ??= objectBridge('clipboard')).invoke<T>(operation, args);

export const openDialog: OpenDialog = (options) => dialogCall<string[] | null>('open', options);

export const clipboard: ClipboardReader & { writeText(text: string): Promise<void> } = {
  hasText: () => clipboardCall<boolean>('hasText'),
  readText: () => clipboardCall<string>('readText'),
  hasImage: () => clipboardCall<boolean>('hasImage'),
  readImage: () => clipboardCall<string>('readImage'),
  hasFiles: () => clipboardCall<boolean>('hasFiles'),
  readFiles: () => clipboardCall<string[]>('readFiles'),
  writeText: (text) => clipboardCall<null>('writeText', { text }).then(() => undefined),
};
