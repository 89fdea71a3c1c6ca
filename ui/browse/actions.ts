// What the Browse screen does to the chosen rows: delete, rename or move,
// download, and a new folder. A chosen folder stands for every key below it;
// listing those is the one walk of the bucket, made only for these actions.
import { localNames } from '../downloads/keyPath';
import type { Question } from '../frame/confirm';
import type { BucketRecord } from '../state/types';
import type { Texts } from '../texts';
import { engineText } from '../texts/engineTexts';
import { fill } from '../texts/fill';
import type { BucketCommands } from './commands';
import type { Row } from './listing';
import { nameIn, parentOf } from './paths';

export interface ActionDeps {
  commands: BucketCommands;
  ask: (question: Question) => Promise<boolean>;
  alert: (text: string) => void;
  texts: () => Texts;
}


const reason = (texts: Texts, err: unknown) => engineText(texts, typeof err === 'string' ? err : err instanceof Error ? err.message : String(err));

/** Every key below `prefix`, page after page (folder markers included). */
export async function keysUnder(commands: BucketCommands, bucket: BucketRecord, prefix: string): Promise<string[]> {
  const keys: string[] = [];
  let token: string | null = null;
  do {
    const page = await commands.list(bucket, prefix, token, '');
    for (const object of page.objects) keys.push(object.key);
    token = page.nextToken === '' ? null : page.nextToken;
  } while (token !== null);
  return keys;
}

/** The keys the rows stand for, folders walked, each key once. */
export async function keysOf(rows: readonly Row[], commands: BucketCommands, bucket: BucketRecord): Promise<string[]> {
  const keys = new Set<string>();
  for (const row of rows) {
    if (row.kind === 'object') keys.add(row.key);
    else for (const key of await keysUnder(commands, bucket, row.key)) keys.add(key);
  }
  return [...keys];
}

/**
 * Deletes the rows' objects after a question that names how many there are.
 * Answers whether anything was deleted (the listing is then stale).
 */
export async function deleteRows(rows: readonly Row[], bucket: BucketRecord, deps: ActionDeps): Promise<boolean> {
  const t = deps.texts().browse;
  let keys: string[];
  try {
    keys = await keysOf(rows, deps.commands, bucket);
  } catch (err) {
    deps.alert(t.listFailed + reason(deps.texts(), err));
    return false;
  }
  if (keys.length === 0) return false;
  const question = fill(keys.length === 1 ? t.deleteOne : t.deleteMany, { count: keys.length, bucket: bucket.bucketName, key: keys[0] });
  if (!(await deps.ask({ text: question, yes: t.deleteYes, no: t.cancel }))) return false;
  try {
    const failures = await deps.commands.deleteObjects(bucket, keys);
    if (failures.length === 0) deps.alert(fill(t.deleted, { count: keys.length }));
    else deps.alert(fill(t.deleteFailed, { count: failures.length, key: failures[0].key, error: failures[0].message }));
    return failures.length < keys.length;
  } catch (err) {
    deps.alert(fill(t.deleteFailed, { count: keys.length, key: keys[0], error: reason(deps.texts(), err) }));
    return false;
  }
}

/**
 * The key a row takes when renamed to `target`: a name alone stays in the same
 * folder, a path with "/" is a move from the top of the bucket.
 */
export function renamedKey(row: Row, target: string): string {
  const cleaned = target.trim();
  const key = cleaned.includes('/') ? cleaned : parentOf(row.key) + cleaned;
  return row.kind === 'folder' ? `${key}/` : key;
}

/**
 * Renames or moves a row: each object copied to its new key, then the
 * originals deleted, only those whose copy was made. A folder moves with
 * everything below it. Answers whether anything moved.
 */
export async function renameRow(row: Row, target: string, bucket: BucketRecord, deps: ActionDeps): Promise<boolean> {
  const texts = deps.texts();
  const t = texts.browse;
  const destination = renamedKey(row, target);
  if (destination === row.key) return false;
  let moves: Array<[string, string]>;
  try {
    const keys = row.kind === 'object' ? [row.key] : await keysUnder(deps.commands, bucket, row.key);
    moves = keys.map((key) => [key, row.kind === 'object' ? destination : destination + key.slice(row.key.length)]);
  } catch (err) {
    deps.alert(t.listFailed + reason(texts, err));
    return false;
  }
  const copied: string[] = [];
  let failure: string | null = null;
  for (const [from, to] of moves) {
    try {
      await deps.commands.copy(bucket, from, to);
      copied.push(from);
    } catch (err) {
      failure = fill(t.renameFailed, { key: nameIn(parentOf(from), from), error: reason(texts, err) });
      break;
    }
  }
  if (copied.length > 0) {
    try {
      const failures = await deps.commands.deleteObjects(bucket, copied);
      if (failures.length > 0 && failure === null)
        failure = fill(t.deleteFailed, { count: failures.length, key: failures[0].key, error: failures[0].message });
    } catch (err) {
      failure ??= fill(t.deleteFailed, { count: copied.length, key: copied[0], error: reason(texts, err) });
    }
  }
  if (failure !== null) deps.alert(failure);
  return copied.length > 0;
}

/**
 * Where each key of a download goes: below `folder`, by its path from the
 * folder shown; `path` is null for a key whose path holds a name that is not
 * plain (see localNames), which is downloaded nowhere.
 */
export function downloadTargets(keys: readonly string[], shownPrefix: string, folder: string, separator: string): Array<{ key: string; path: string | null }> {
  const base = folder.endsWith(separator) ? folder : folder + separator;
  return keys
    .filter((key) => !key.endsWith('/'))
    .map((key) => {
      const names = localNames(key.startsWith(shownPrefix) ? key.slice(shownPrefix.length) : key, separator);
      return { key, path: names && base + names.join(separator) };
    });
}
