import { afterEach, describe, expect, it, vi } from 'vitest';
import { debounce } from './debounce';

afterEach(() => vi.useRealTimers());

describe('debounce', () => {
  it('runs once with the last value after a pause, and not at all once cancelled', () => {
    vi.useFakeTimers();
    const run = vi.fn();
    const typed = debounce(run, 200);
    for (const text of ['p', 'ph', 'pho']) {
      typed(text);
      vi.advanceTimersByTime(150);
    }
    expect(run).not.toHaveBeenCalled();
    vi.advanceTimersByTime(50);
    expect(run.mock.calls).toEqual([['pho']]);
    typed('x');
    typed.cancel();
    vi.advanceTimersByTime(1000);
    expect(run).toHaveBeenCalledTimes(1);
  });
});
