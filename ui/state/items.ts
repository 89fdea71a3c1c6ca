// Small rules about queue items that several screens share.
import type { UploadItem } from './types';

/**
 * The object key of an item: prefix, "/" and name, or the name alone when the
 * prefix is exactly empty. Nothing is trimmed or merged: "docs/" and "a.txt"
 * give "docs//a.txt".
 */
export function objectKey(item: Pick<UploadItem, 'remoteFilename' | 'remoteFilenamePrefix'>): string {
  return item.remoteFilenamePrefix === '' ? item.remoteFilename : `${item.remoteFilenamePrefix}/${item.remoteFilename}`;
}

let lastItemId = 0;

/**
 * An id for a text or image item: the current time in milliseconds, in
 * decimal. Items made within the same millisecond (a clipboard holding text
 * and an image) would share it, so a later call never repeats an earlier one:
 * it takes the next millisecond instead.
 */
export function newItemId(now: number = Date.now()): string {
  lastItemId = Math.max(Math.trunc(now), lastItemId + 1);
  return String(lastItemId);
}
