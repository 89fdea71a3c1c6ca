// What is wrong with the object keys of the queue, row by row: keys the
// service refuses (empty, over 1,024 UTF-8 bytes), keys ending in "/" (a
// folder marker that Browse never shows as a file), keys that two rows share
// (the later upload would replace the earlier), and keys that S3 takes but
// links and browsers mishandle.
import { objectKey } from '../state/items';
import type { UploadItem } from '../state/types';

export const MAX_KEY_BYTES = 1024;

export type KeyProblem = 'empty' | 'tooLong' | 'folderKey' | 'duplicate' | 'leadingSlash' | 'doubleSlash' | 'dotSegment';

/** Problems that keep the queue from being sent. */
export const REFUSED: ReadonlySet<KeyProblem> = new Set(['empty', 'tooLong', 'folderKey']);

export interface KeyReport {
  /** Each item's problems by id; items without any are absent. */
  byId: ReadonlyMap<string, readonly KeyProblem[]>;
  /** Row numbers (from 1) whose key cannot be sent. */
  refused: number[];
  /** Those of them whose key ends in "/": a row whose name was cleared, or names a folder. */
  folderKeys: number[];
  /** Row numbers (from 1) whose key another row also has. */
  duplicates: number[];
}

/** UTF-8 length without encoding; a lone surrogate counts as the 3 bytes of its replacement. */
export function utf8Length(text: string): number {
  let bytes = 0;
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i);
    if (code < 0x80) bytes += 1;
    else if (code < 0x800) bytes += 2;
    else if (code >= 0xd800 && code < 0xdc00 && i + 1 < text.length && (text.charCodeAt(i + 1) & 0xfc00) === 0xdc00) {
      bytes += 4;
      i += 1;
    } else bytes += 3;
  }
  return bytes;
}

function problemsOf(key: string): KeyProblem[] {
  const problems: KeyProblem[] = [];
  if (key === '') return ['empty'];
  if (utf8Length(key) > MAX_KEY_BYTES) problems.push('tooLong');
  if (key.endsWith('/')) problems.push('folderKey');
  if (key.startsWith('/')) problems.push('leadingSlash');
  if (key.includes('//')) problems.push('doubleSlash');
  if (key.split('/').some((segment) => segment === '.' || segment === '..')) problems.push('dotSegment');
  return problems;
}

export function checkKeys(files: readonly UploadItem[]): KeyReport {
  const keys = files.map(objectKey);
  const seen = new Map<string, number>();
  for (const key of keys) seen.set(key, (seen.get(key) ?? 0) + 1);
  const byId = new Map<string, KeyProblem[]>();
  const refused: number[] = [];
  const folderKeys: number[] = [];
  const duplicates: number[] = [];
  keys.forEach((key, i) => {
    const problems = problemsOf(key);
    if (key !== '' && (seen.get(key) ?? 0) > 1) {
      problems.push('duplicate');
      duplicates.push(i + 1);
    }
    if (problems.some((p) => REFUSED.has(p))) refused.push(i + 1);
    if (problems.includes('folderKey')) folderKeys.push(i + 1);
    if (problems.length > 0) byId.set(files[i].id, problems);
  });
  return { byId, refused, folderKeys, duplicates };
}

/** "3, 7, 9, 12, 15 and 4 more": at most five row numbers, then how many others. */
export function rowList(rows: readonly number[], more: (count: number) => string): string {
  const shown = rows.slice(0, 5).join(', ');
  return rows.length > 5 ? `${shown} ${more(rows.length - 5)}` : shown;
}
