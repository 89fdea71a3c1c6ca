// The shell's `images` object on the web channel, opened on first use.
import type { Bridge } from '../bridge/bridge';
import { objectBridge } from '../bridge/shellObjects';
import type { ImagesService } from './imagePrep';

let imagesBridge: Bridge | null = null;
const imagesCall = <T>(operation: string, args?: object) => (imagesBridge ??= objectBridge('images')).invoke<T>(operation, args);

export const images: ImagesService = {
  prepare: (args) => imagesCall('prepare', args),
  release: (path) => imagesCall<null>('release', { path }).then(() => undefined),
  preview: (watermark) => imagesCall<string>('preview', { watermark }),
};
