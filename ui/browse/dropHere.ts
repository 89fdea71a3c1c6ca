// Files dropped while the Browse screen is shown go to the folder it shows,
// not into the Upload screen's queue: the screen takes drops while it is open.
type Taker = (paths: string[]) => void;

let taker: Taker | null = null;

export const dropHere = {
  /** The drop is handed to the screen that takes drops, if one is open. */
  claim(paths: string[]): boolean {
    if (taker === null) return false;
    taker(paths);
    return true;
  },
  /** Takes drops until the returned stop is called. */
  take(next: Taker): () => void {
    taker = next;
    return () => {
      if (taker === next) taker = null;
    };
  },
};
