// Which running rows to draw. A batch can hold thousands of running items, all
// listed above the finished ones; drawing each (with its animated bar) would
// stall the page, so only the rows in and near the visible part of the panel
// are drawn and the rest is stood in for by empty space of the same height.
// Running rows all have one fixed height, which makes the arithmetic exact.

export interface Slice {
  start: number;
  end: number;
  /** Height left empty above and below the drawn rows, in pixels. */
  before: number;
  after: number;
}

/** Rows drawn beyond each edge of the visible part, so a scroll finds them ready; few, since a batch replaces them all at every read. */
const OVERSCAN = 3;

export function runningSlice(count: number, rowHeight: number, scrollTop: number, viewHeight: number): Slice {
  if (count === 0 || rowHeight <= 0) return { start: 0, end: count, before: 0, after: 0 };
  const first = Math.floor(Math.max(0, scrollTop) / rowHeight);
  const last = Math.ceil((Math.max(0, scrollTop) + Math.max(0, viewHeight)) / rowHeight);
  const start = Math.min(count, Math.max(0, first - OVERSCAN));
  const end = Math.min(count, Math.max(start, last + OVERSCAN));
  return { start, end, before: start * rowHeight, after: (count - end) * rowHeight };
}

/**
 * Whether the finished rows, listed below every running row, are drawn: not
 * while running rows are left undrawn below the drawn ones, which puts the
 * finished rows out of sight. A batch ends items by the hundred between two
 * reads of the page, so drawing them there would rebuild 20 hidden rows each time.
 */
export function finishedRowsDrawn(slice: Slice, running: number): boolean {
  return slice.end >= running;
}
