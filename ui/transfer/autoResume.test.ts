import { describe, expect, it } from 'vitest';
import { createAutoResume } from './autoResume';

describe('auto resume timing', () => {
  it('lets each pause reach a ceiling that doubles with every try, up to five minutes', async () => {
    const waits: number[] = [];
    let pending: (() => void) | undefined;
    const auto = createAutoResume({
      resume: async () => true,
      enabled: () => true,
      random: () => 1,
      now: () => 0,
      setTimer: (run, ms) => {
        waits.push(ms);
        pending = run;
        return run;
      },
      clearTimer: () => {},
    });
    for (let i = 0; i < 8; i++) {
      auto.kept('x');
      pending?.();
      await new Promise((resolve) => setTimeout(resolve, 0));
    }
    expect(waits).toEqual([5_000, 10_000, 20_000, 40_000, 80_000, 160_000, 300_000, 300_000]);
  });
});
