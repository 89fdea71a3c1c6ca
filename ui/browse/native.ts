// The shell's `thumbnails` object on the web channel, opened on first use.
import type { Bridge } from '../bridge/bridge';
import { objectBridge } from '../bridge/shellObjects';
import type { ThumbnailService } from './thumbnails';

let bridge: Bridge | null = null;
const call = <T,>(operation: string, args: object) => (bridge ??= objectBridge('thumbnails')).invoke<T>(operation, args);

export const thumbnailService: ThumbnailService = {
  lookup: (name, edge) => call('lookup', { name, edge }),
  make: (name, edge) => call('make', { name, edge }),
  text: (name) => call('text', { name }),
  discard: (name) => call<null>('discard', { name }).then(() => undefined),
};
