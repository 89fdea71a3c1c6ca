import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { hoverIntent } from './hover';

describe('preview card timing', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function card() {
    let open = false;
    const changes: boolean[] = [];
    const intent = hoverIntent(
      () => open,
      (next) => {
        open = next;
        changes.push(next);
      },
    );
    return { intent, changes, isOpen: () => open };
  }

  // Each step: an action, then time passing; the state after it.
  it.each<[string, Array<['enter' | 'leave' | 'closeNow' | null, number, boolean]>, boolean[]]>([
    ['opens 100 ms after the pointer rests, not before', [['enter', 99, false], [null, 1, true]], [true]],
    ['a pass over the button that leaves within 100 ms opens nothing', [['enter', 50, false], ['leave', 200, false]], []],
    ['closes 100 ms after the pointer left', [['enter', 100, true], ['leave', 99, true], [null, 1, false]], [true, false]],
    // Leaving and coming back (to the button or onto the card) keeps it open without a new opening.
    ['a quick leave and return keeps it open', [['enter', 100, true], ['leave', 60, true], ['enter', 500, true]], [true]],
    ['Escape closes at once', [['enter', 100, true], ['closeNow', 0, false]], [true, false]],
    ['closing at once cancels a pending opening', [['enter', 50, false], ['closeNow', 200, false]], []],
  ])('%s', (_name, steps, changes) => {
    const c = card();
    for (const [action, wait, open] of steps) {
      if (action) c.intent[action]();
      vi.advanceTimersByTime(wait);
      expect(c.isOpen()).toBe(open);
    }
    expect(c.changes).toEqual(changes);
  });
});
