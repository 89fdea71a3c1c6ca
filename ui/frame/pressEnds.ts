// Waiting for the end of one Upload press: the local upload server answers its
// client only once the press it started has ended. A press is watched from the
// moment it is recorded, since its reports may end it before the engine's
// answer to the upload call arrives. A press whose every item was kept for
// Resume never ends for the press tracking (it waits among the interrupted
// uploads); for a waiting client it has ended, with nothing uploaded.
import type { UploadPress } from './sent';

export interface PressEnds {
  /** Resolves when `press` has ended (every item reported its end). */
  watch(press: UploadPress): Promise<UploadPress>;
  /** Told by the press tracking at the end of every press. */
  ended(press: UploadPress): void;
  /** An item of some press ended kept for Resume. */
  kept(fileId: string): void;
  /** A press the engine refused: it will never end. */
  forget(press: UploadPress): void;
}

export function createPressEnds(): PressEnds {
  const waiting = new Map<UploadPress, { resolve: (press: UploadPress) => void; kept: Set<string> }>();
  const end = (press: UploadPress) => {
    waiting.get(press)?.resolve(press);
    waiting.delete(press);
  };
  return {
    watch(press) {
      return new Promise((resolve) => waiting.set(press, { resolve, kept: new Set() }));
    },
    ended: end,
    kept(fileId) {
      for (const [press, watch] of waiting) {
        if (!press.keys.has(fileId)) continue;
        watch.kept.add(fileId);
        if (watch.kept.size === press.keys.size) end(press);
      }
    },
    forget(press) {
      waiting.delete(press);
    },
  };
}

/** The one instance of the program. */
export const pressEnds: PressEnds = createPressEnds();
