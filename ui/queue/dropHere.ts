// Files dropped while the Browse screen is shown go to the folder it shows,
// not into the Upload screen's queue: the screen takes drops while it is open.
/** Answers whether it took the drop (a screen with no bucket shown leaves it to the queue). */
type Taker = (paths: string[]) => boolean;

let taker: Taker | null = null;

export const dropHere = {
  /** The drop is handed to the screen that takes drops, if one is open. */
  claim(paths: string[]): boolean {
    return taker !== null && taker(paths);
  },
  /** Takes drops until the returned stop is called. */
  take(next: Taker): () => void {
    taker = next;
    return () => {
      if (taker === next) taker = null;
    };
  },
};
