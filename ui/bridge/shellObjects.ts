// The shell's `dialog`, `clipboard` and `images` objects on the web channel,
// spoken to with the same call/reply plumbing as the engine's commands.
import { type Bridge, type SkiffObject, createBridge } from '../bridge/bridge';
import { connectQtObject } from '../bridge/qt';
import type { ImagesService } from './imagePrep';
import type { ClipboardReader, OpenDialog } from './intake';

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

let dialogBridge: Bridge | null = null;
let clipboardBridge: Bridge | null = null;
let imagesBridge: Bridge | null = null;
// Opened on first use, so a page that never needs them never asks.
const dialogCall = <T>(operation: string, args?: object) => (dialogBridge ??= objectBridge('dialog')).invoke<T>(operation, args);
const clipboardCall = <T>(operation: string, args?: object) =>
  (clipboardBridge ??= objectBridge('clipboard')).invoke<T>(operation, args);
const imagesCall = <T>(operation: string, args?: object) => (imagesBridge ??= objectBridge('images')).invoke<T>(operation, args);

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

export const images: ImagesService = {
  prepare: (args) => imagesCall('prepare', args),
  release: (path) => imagesCall<null>('release', { path }).then(() => undefined),
  preview: (watermark) => imagesCall<string>('preview', { watermark }),
};
