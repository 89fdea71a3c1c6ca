// Keys and prefixes as the Browse screen shows them: folders are the parts of
// a key up to a "/", and a prefix is the path of the folder shown ("" for the
// top, else ending in "/").

export interface Crumb {
  label: string;
  prefix: string;
}

/** The folders from the top down to `prefix`, each with the prefix it opens. */
export function crumbsOf(prefix: string): Crumb[] {
  const parts = prefix.split('/').filter((part, i, all) => i < all.length - 1 || part !== '');
  let path = '';
  return parts.map((part) => {
    path += `${part}/`;
    return { label: part, prefix: path };
  });
}

/** What a row shows for a key or folder below `prefix`: its last part, a folder without its "/". */
export function nameIn(prefix: string, key: string): string {
  const rest = key.startsWith(prefix) ? key.slice(prefix.length) : key;
  return rest.endsWith('/') ? rest.slice(0, -1) : rest;
}

/** The folder holding `key` ("" at the top). */
export function parentOf(key: string): string {
  const trimmed = key.endsWith('/') ? key.slice(0, -1) : key;
  const cut = trimmed.lastIndexOf('/');
  return cut < 0 ? '' : trimmed.slice(0, cut + 1);
}

/** A folder or file name the user typed: no "/" at either end, no empty, "." or ".." part. */
export function validName(name: string): boolean {
  const trimmed = name.trim();
  if (trimmed === '' || trimmed.startsWith('/') || trimmed.endsWith('/')) return false;
  return trimmed.split('/').every((part) => part !== '' && part !== '.' && part !== '..');
}

const IMAGE_EXTENSIONS = new Set(['png', 'jpg', 'jpeg', 'gif', 'webp', 'bmp', 'avif', 'heic', 'heif', 'tif', 'tiff', 'ico']);
const TEXT_EXTENSIONS = new Set(['txt', 'md', 'json', 'csv', 'log', 'xml', 'yml', 'yaml', 'toml', 'ini', 'html', 'css', 'js', 'ts', 'svg']);

function extensionOf(key: string): string {
  const name = key.slice(key.lastIndexOf('/') + 1);
  const dot = name.lastIndexOf('.');
  return dot <= 0 ? '' : name.slice(dot + 1).toLowerCase();
}

/** Pictures bigger than this get no thumbnail: fetching them costs more than a small picture is worth. */
export const THUMBNAIL_MAX_BYTES = 20 * 1024 * 1024;
/** Text previews fetch the object whole; larger ones are not previewed. */
export const TEXT_PREVIEW_MAX_BYTES = 1024 * 1024;

export type PreviewKind = 'image' | 'text' | null;

/** What the preview can show of an object, by its name and size. */
export function previewKind(key: string, size: number): PreviewKind {
  const extension = extensionOf(key);
  if (IMAGE_EXTENSIONS.has(extension) && extension !== 'svg') return size <= THUMBNAIL_MAX_BYTES ? 'image' : null;
  if (TEXT_EXTENSIONS.has(extension)) return size <= TEXT_PREVIEW_MAX_BYTES ? 'text' : null;
  return null;
}

/** Whether a row shows a thumbnail (an empty object is no picture). */
export function hasThumbnail(key: string, size: number): boolean {
  return size > 0 && previewKind(key, size) === 'image';
}
