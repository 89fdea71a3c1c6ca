// Pictures made ready for upload as Settings ask (metadata removed, scaled
// down, watermarked, compressed, converted to WebP, HEIF converted) by the
// shell's `images` object, just before the queue goes to the engine. The
// queue itself keeps its items as they were.
import type { AppSetting, UploadItem, WatermarkPlace } from '../state/types';

/** What `images.prepare` is asked to do; a limit or the quality left out is not applied. */
export interface ImageOptions {
  stripMetadata: boolean;
  maxWidth?: number;
  maxHeight?: number;
  webpQuality?: number;
  jpegQuality?: number;
  pngCompression?: 'lossless' | 'palette';
  heifAs?: 'jpg' | 'webp';
  watermark?: Watermark;
}

/** A watermark as `images.prepare` and `images.preview` take it: a text or a PNG file. */
export interface Watermark {
  text?: string;
  picture?: string;
  fontSize: number;
  colour: string;
  opacity: number;
  share: number;
  place: WatermarkPlace;
  margin: number;
  minSize: number;
}

/** An option the shell leaves out of an animation, which would keep only one frame of it. */
export type AnimationOption = 'stripMetadata' | 'scale' | 'webp' | 'compress' | 'watermark';

/** The shell's answer: the prepared copy, in a folder of the program's own. */
export interface PreparedImage {
  path: string;
  size: number;
  originalSize: number;
  extension: string;
  mediaType: string;
  /** In another format than the original: the name takes the new extension. */
  converted?: boolean;
  /** An animation: the options left out of it, so that it keeps all its frames. */
  notApplied?: AnimationOption[];
}

/** An animation that goes as it is: the options that were left out of it. */
export interface AnimationAsItIs {
  notApplied: AnimationOption[];
}

export interface ImagesService {
  /** null: the item goes as it is (not a JPEG, PNG or WebP, or nothing to do); so does an animation answered without a path. */
  prepare(args: ImageOptions & ({ path: string } | { content: string })): Promise<PreparedImage | AnimationAsItIs | null>;
  release(path: string): Promise<void>;
  /** A sample picture with the watermark drawn by the code that marks the pictures sent, as a data URL. */
  preview(watermark: Watermark): Promise<string>;
}

/** A prepared copy an item is sent from, until its final report; null for an animation sent from its own file. */
export interface PreparedCopy {
  path: string | null;
  savedBytes: number;
  /** An animation: the options left out of it. */
  notApplied?: AnimationOption[];
}

export const PICTURE_EXTENSION = /\.(jpe?g|png|webp|gif|heic|heif|avif)$/i;

const whole = (value: unknown, min: number, max: number, fallback: number) =>
  typeof value === 'number' && Number.isInteger(value) && value >= min && value <= max ? value : fallback;

/** The watermark Settings describe; null when it is off or has nothing to draw. */
export function watermarkOf(setting: AppSetting): Watermark | null {
  const kind = setting.watermarkKind;
  const mark = kind === 'text' ? { text: setting.watermarkText } : kind === 'picture' ? { picture: setting.watermarkPicture } : null;
  if (!mark || !(mark.text ?? mark.picture)) return null;
  return {
    ...mark,
    fontSize: whole(setting.watermarkFontSize, 1, 2000, 32),
    colour: /^#[0-9a-f]{6}$/i.test(setting.watermarkColour) ? setting.watermarkColour : '#ffffff',
    opacity: whole(setting.watermarkOpacity, 0, 100, 60),
    share: whole(setting.watermarkShare, 1, 100, 20),
    place: setting.watermarkPlace,
    margin: whole(setting.watermarkMargin, 0, 10_000, 16),
    minSize: whole(setting.watermarkMinSize, 0, 100_000, 400),
  };
}

/** The options Settings ask for; null when none is on. */
export function imageOptions(setting: AppSetting): ImageOptions | null {
  const { imageStripMetadata: strip, imageScaleDown: scale, imageConvertWebp: convert, imageCompress: compress } = setting;
  const heif = setting.imageConvertHeif === true;
  const watermark = watermarkOf(setting);
  if (!strip && !scale && !convert && !compress && !heif && !watermark) return null;
  const options: ImageOptions = { stripMetadata: strip === true };
  if (scale) {
    options.maxWidth = whole(setting.imageMaxWidth, 1, 100_000, 1920);
    options.maxHeight = whole(setting.imageMaxHeight, 1, 100_000, 1920);
  }
  if (convert) options.webpQuality = whole(setting.imageWebpQuality, 1, 100, 80);
  if (compress) {
    options.jpegQuality = whole(setting.imageJpegQuality, 1, 100, 85);
    options.pngCompression = setting.imagePngMode === 'palette' ? 'palette' : 'lossless';
  }
  if (heif) options.heifAs = setting.imageHeifFormat === 'webp' ? 'webp' : 'jpg';
  if (watermark) options.watermark = watermark;
  return options;
}

/** Pasted pictures, and files named as JPEG, PNG, WebP, GIF or HEIF; the shell checks their bytes. */
export function isPicture(item: UploadItem): boolean {
  if (item.type === 'image') return true;
  return item.type === 'file' && 'filePath' in item.source && PICTURE_EXTENSION.test(item.source.filePath);
}

/** The name with its extension replaced ("a/photo.JPG" → "a/photo.webp"), or added when it has none. */
export function withExtension(name: string, extension: string): string {
  const base = name.slice(name.lastIndexOf('/') + 1);
  const dot = base.lastIndexOf('.');
  const stem = dot > 0 ? name.slice(0, name.length - base.length + dot) : name;
  return `${stem}.${extension}`;
}

/** A picture's width and height in pixels, as it shows. */
export interface PictureSize {
  width: number;
  height: number;
}

export class PrepareFailure extends Error {
  constructor(
    readonly itemName: string,
    readonly reason: string,
    /** Set when the shell refused the picture for its size. */
    readonly tooLarge?: PictureSize,
  ) {
    super(`${itemName}: ${reason}`);
  }
}

const reasonOf = (err: unknown) => (typeof err === 'string' ? err : err instanceof Error ? err.message : String(err));

/**
 * The shell refuses a picture too large to decode with {message, tooLarge:
 * {width, height}}, which the bridge hands on as JSON text; other errors are
 * plain texts.
 */
function failureOf(itemName: string, err: unknown): PrepareFailure {
  const reason = reasonOf(err);
  if (!reason.startsWith('{')) return new PrepareFailure(itemName, reason);
  try {
    const { message, tooLarge } = JSON.parse(reason) as { message?: unknown; tooLarge?: Partial<PictureSize> };
    if (typeof message === 'string' && Number.isInteger(tooLarge?.width) && Number.isInteger(tooLarge?.height))
      return new PrepareFailure(itemName, message, { width: tooLarge!.width!, height: tooLarge!.height! });
  } catch {
    // not an object after all: the text as it came
  }
  return new PrepareFailure(itemName, reason);
}

/** A queue item whose picture could not be prepared: it is not sent. */
export interface UnpreparedItem {
  item: UploadItem;
  failure: PrepareFailure;
}

/**
 * The items as they are to be sent: each picture prepared by the shell goes
 * from its copy (a pasted one becomes a file item), renamed to the new
 * extension when converted (to WebP, or from HEIF). Answers the copies by
 * item id. A picture that cannot be prepared (gone since it was queued,
 * damaged, too large) is left out of `items` and answered in `failed`, in
 * queue order; the others go on without it.
 */
export async function prepareImages(
  items: readonly UploadItem[],
  options: ImageOptions,
  images: ImagesService,
): Promise<{ items: UploadItem[]; copies: Map<string, PreparedCopy>; failed: UnpreparedItem[] }> {
  const answers = await Promise.allSettled(
    items.map((item) => {
      if (!isPicture(item)) return Promise.resolve(null);
      const from = 'filePath' in item.source ? { path: item.source.filePath } : { content: item.source.fileContent };
      return images.prepare({ ...options, ...from });
    }),
  );
  const copies = new Map<string, PreparedCopy>();
  const failed: UnpreparedItem[] = [];
  const prepared: UploadItem[] = [];
  items.forEach((item, index) => {
    const answer = answers[index];
    if (answer.status === 'rejected') {
      failed.push({ item, failure: failureOf(item.remoteFilename, answer.reason) });
      return;
    }
    if (answer.value === null) {
      prepared.push(item);
      return;
    }
    if (!('path' in answer.value)) {
      copies.set(item.id, { path: null, savedBytes: 0, notApplied: answer.value.notApplied });
      prepared.push(item);
      return;
    }
    const { path, size, originalSize, extension, converted, notApplied } = answer.value;
    copies.set(item.id, { path, savedBytes: originalSize - size, ...(notApplied?.length ? { notApplied } : {}) });
    prepared.push({
      ...item,
      type: item.type === 'image' ? ('file' as const) : item.type,
      source: { filePath: path },
      remoteFilename: converted ? withExtension(item.remoteFilename, extension) : item.remoteFilename,
    });
  });
  return { items: prepared, copies, failed };
}
