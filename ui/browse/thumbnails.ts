// Thumbnails of the picture rows in view. Each is looked up in the shell's
// disk cache first; only a miss costs a download of the object (a billed
// request), which the shell then decodes small. A few at a time, and only for
// rows still in view when their turn comes.
import { type Signal, signal } from '@preact/signals';
import { endpointOf } from '../state/provider';
import type { BucketRecord } from '../state/types';

/** The shell's `thumbnails` object; see shell/extensions/thumbnails/thumbnails.hpp. */
export interface ThumbnailService {
  lookup(name: string, edge: number): Promise<{ url?: string; path?: string }>;
  make(name: string, edge: number): Promise<{ url: string }>;
  text(name: string): Promise<string>;
  discard(name: string): Promise<void>;
}

export type Download = (bucket: BucketRecord, key: string, path: string, id: string) => Promise<void>;

/** Rows draw thumbnails 32 pixels high; twice that stays sharp on dense screens. */
export const THUMBNAIL_EDGE = 64;
const IN_FLIGHT = 3;
/** Thumbnails kept in memory; the disk cache holds the rest. */
const KEPT = 2000;

/** One version of one object: a changed object (a new ETag) is a new picture. */
export function thumbnailName(bucket: BucketRecord, key: string, etag: string): string {
  return [endpointOf(bucket)?.url ?? bucket.accountId, bucket.bucketName, key, etag].join('\n');
}

let downloads = 0;
const downloadId = () => `thumbnail-${Date.now().toString(36)}-${(downloads += 1)}`;

/** The object downloaded where the shell said; a failed download's remains are discarded. */
async function downloadTo(path: string | undefined, name: string, service: ThumbnailService, run: () => Promise<void>): Promise<void> {
  if (!path) throw new Error('no place to download to');
  try {
    await run();
  } catch (err) {
    void service.discard(name).catch(() => undefined);
    throw err;
  }
}

/** A picture through the shell: cached, else downloaded and made; answers its data URL. */
export async function fetchPicture(
  service: ThumbnailService,
  download: Download,
  bucket: BucketRecord,
  object: { key: string; etag: string },
  edge: number,
): Promise<string> {
  const name = thumbnailName(bucket, object.key, object.etag);
  const found = await service.lookup(name, edge);
  if (found.url) return found.url;
  await downloadTo(found.path, name, service, () => download(bucket, object.key, found.path!, downloadId()));
  return (await service.make(name, edge)).url;
}

/** The first part of a text object, downloaded through the shell. */
export async function fetchText(service: ThumbnailService, download: Download, bucket: BucketRecord, object: { key: string; etag: string }): Promise<string> {
  const name = thumbnailName(bucket, object.key, `${object.etag}\ntext`);
  const found = await service.lookup(name, 1);
  await downloadTo(found.path, name, service, () => download(bucket, object.key, found.path!, downloadId()));
  return service.text(name);
}

export interface Thumbnails {
  /** Data URLs by key; the empty string for a picture that cannot be shown. */
  urls: Signal<ReadonlyMap<string, string>>;
  /** The picture objects now in view, in order; the wait for any other is dropped. */
  want(bucket: BucketRecord, objects: ReadonlyArray<{ key: string; etag: string }>): void;
  /** Another bucket or folder: nothing waiting, nothing kept. */
  reset(): void;
}

export function createThumbnails(service: ThumbnailService, download: Download): Thumbnails {
  const urls = signal<ReadonlyMap<string, string>>(new Map());
  let waiting: Array<{ key: string; etag: string }> = [];
  let bucket: BucketRecord | null = null;
  const running = new Set<string>();
  let epoch = 0;

  const keep = (key: string, url: string) => {
    const next = new Map(urls.peek());
    next.set(key, url);
    if (next.size > KEPT) next.delete(next.keys().next().value as string);
    urls.value = next;
  };

  const pump = () => {
    while (running.size < IN_FLIGHT && waiting.length > 0 && bucket !== null) {
      const object = waiting.shift()!;
      if (urls.peek().has(object.key) || running.has(object.key)) continue;
      running.add(object.key);
      const mine = epoch;
      fetchPicture(service, download, bucket, object, THUMBNAIL_EDGE)
        .then(
          (url) => mine === epoch && keep(object.key, url),
          (err: unknown) => {
            console.error(`skiff: no thumbnail for ${object.key}`, err);
            if (mine === epoch) keep(object.key, '');
          },
        )
        .finally(() => {
          if (mine !== epoch) return;
          running.delete(object.key);
          pump();
        });
    }
  };

  return {
    urls,
    want(next, objects) {
      bucket = next;
      const known = urls.peek();
      waiting = objects.filter((object) => !known.has(object.key) && !running.has(object.key));
      pump();
    },
    reset() {
      epoch += 1;
      waiting = [];
      running.clear();
      urls.value = new Map();
    },
  };
}
