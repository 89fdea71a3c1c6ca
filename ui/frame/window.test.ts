import { describe, expect, it } from 'vitest';
import { finishedRowsDrawn, runningSlice } from './window';

describe('drawing only the running rows in view', () => {
  it.each([
    // count, row height, scroll top, view height → start, end, finished rows drawn
    ['none running', 0, 72, 0, 400, 0, 0, true],
    ['a few, all drawn', 3, 72, 0, 400, 0, 3, true],
    ['the top of 2,000', 2000, 72, 0, 400, 0, 9, false],
    ['the middle of 2,000', 2000, 72, 72 * 1000, 400, 997, 1009, false],
    ['scrolled past them to the history', 2000, 72, 72 * 2000 + 500, 400, 2000, 2000, true],
    ['the last rows', 2000, 72, 72 * 1995, 400, 1992, 2000, true],
    ['a panel not measured yet', 2000, 0, 0, 0, 0, 2000, true],
  ])('%s', (_, count, rowHeight, top, height, start, end, finished) => {
    const slice = runningSlice(count, rowHeight, top, height);
    expect([slice.start, slice.end]).toEqual([start, end]);
    expect(finishedRowsDrawn(slice, count)).toBe(finished);
    // The stand-in space keeps the list exactly as tall as with every row drawn.
    expect(slice.before + (slice.end - slice.start) * rowHeight + slice.after).toBe(count * rowHeight);
  });
});
