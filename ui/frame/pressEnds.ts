// Waiting for the end of one Upload press: the local upload server answers its
// client only once the press it started has ended. A press is watched from the
// moment it is recorded, since its reports may end it before the engine's
// answer to the upload call arrives.
import type { UploadPress } from './sent';

export interface PressEnds {
  /** Resolves when `press` has ended (every item reported its end). */
  watch(press: UploadPress): Promise<UploadPress>;
  /** Told by the press tracking at the end of every press. */
  ended(press: UploadPress): void;
  /** A press the engine refused: it will never end. */
  forget(press: UploadPress): void;
}

export function createPressEnds(): PressEnds {
  const waiting = new Map<UploadPress, (press: UploadPress) => void>();
  return {
    watch(press) {
      return new Promise((resolve) => waiting.set(press, resolve));
    },
    ended(press) {
      waiting.get(press)?.(press);
      waiting.delete(press);
    },
    forget(press) {
      waiting.delete(press);
    },
  };
}

/** The one instance of the program. */
export const pressEnds: PressEnds = createPressEnds();
