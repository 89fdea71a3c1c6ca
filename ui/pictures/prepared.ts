// The prepared picture copies items are being sent from: what each saved (and
// what an animation was sent without), so that its reports can say so, and
// their release when the item's final report arrives (the shell empties its
// folder at the next start in any case).
import type { AnimationOption, PreparedCopy } from './imagePrep';
import { images } from './native';

export interface PreparedCopies {
  /** Called before the engine is asked, since reports may arrive before its answer. */
  add(copies: ReadonlyMap<string, PreparedCopy>): void;
  savedBytesOf(fileId: string): number | undefined;
  /** The options an animation was sent without, so that it kept all its frames. */
  notAppliedOf(fileId: string): AnimationOption[] | undefined;
  /** The item's final report arrived: its copy is no longer read. */
  ended(fileId: string): void;
  /** The engine refused the items: their copies go at once. */
  drop(fileIds: Iterable<string>): void;
}

export function createPreparedCopies(release: (path: string) => Promise<void>): PreparedCopies {
  const byItem = new Map<string, PreparedCopy>();
  const releaseOf = (fileId: string) => {
    const copy = byItem.get(fileId);
    if (!copy) return;
    byItem.delete(fileId);
    if (copy.path === null) return;
    release(copy.path).catch((err: unknown) => console.error(`skiff: ${copy.path} not removed`, err));
  };
  return {
    add(copies) {
      // An id sent again from a new copy lets the old one go.
      for (const [fileId, copy] of copies) {
        const old = byItem.get(fileId);
        if (old && old.path !== copy.path) releaseOf(fileId);
        byItem.set(fileId, copy);
      }
    },
    savedBytesOf: (fileId) => byItem.get(fileId)?.savedBytes,
    notAppliedOf: (fileId) => byItem.get(fileId)?.notApplied,
    ended: releaseOf,
    drop(fileIds) {
      for (const fileId of fileIds) releaseOf(fileId);
    },
  };
}

/** The one instance of the program. */
export const preparedCopies: PreparedCopies = createPreparedCopies((path) => images.release(path));
