// When to resume by itself an upload the engine kept after a failure that may
// pass (the service out of reach, slow or throttling): tries spaced out with
// exponential back-off and jitter, for up to half an hour after the first
// failure; after that the row waits for the user.

export interface AutoResumeDeps {
  /** Resumes the upload; resolves false when the resume was refused (the row then shows why). */
  resume(fileId: string): Promise<boolean>;
  /** The setting; looked at whenever a try is due. */
  enabled(): boolean;
  /** First pause; it doubles with each try up to `capMs`. */
  baseMs?: number;
  capMs?: number;
  /** How long after the first failure tries are made. */
  windowMs?: number;
  random?: () => number;
  now?: () => number;
  setTimer?: (run: () => void, ms: number) => unknown;
  clearTimer?: (timer: unknown) => void;
}

export interface AutoResume {
  /** The engine kept the upload: the next try is planned, unless the window is over. */
  kept(fileId: string): void;
  /** The user took the row in hand (Resume, Discard, Start over), or it succeeded. */
  stop(fileId: string): void;
  /** When the next try is due (ms since the epoch), while one is planned. */
  nextTry(fileId: string): number | undefined;
}

export const AUTO_RESUME_BASE_MS = 5_000;
export const AUTO_RESUME_CAP_MS = 300_000;
export const AUTO_RESUME_WINDOW_MS = 30 * 60_000;

interface Plan {
  since: number;
  tries: number;
  due?: number;
  timer?: unknown;
}

export function createAutoResume({
  resume,
  enabled,
  baseMs = AUTO_RESUME_BASE_MS,
  capMs = AUTO_RESUME_CAP_MS,
  windowMs = AUTO_RESUME_WINDOW_MS,
  random = Math.random,
  now = Date.now,
  setTimer = (run, ms) => setTimeout(run, ms),
  clearTimer = (timer) => clearTimeout(timer as ReturnType<typeof setTimeout>),
}: AutoResumeDeps): AutoResume {
  const plans = new Map<string, Plan>();

  /** Half the ceiling and a random share of the other half: never two tries at once, never none for long. */
  const pause = (tries: number) => {
    const ceiling = Math.min(capMs, baseMs * 2 ** Math.min(tries, 30));
    return ceiling / 2 + (random() * ceiling) / 2;
  };

  const stop = (fileId: string) => {
    const plan = plans.get(fileId);
    if (plan?.timer !== undefined) clearTimer(plan.timer);
    plans.delete(fileId);
  };

  const attempt = async (fileId: string) => {
    const plan = plans.get(fileId);
    if (!plan) return;
    plan.timer = undefined;
    plan.due = undefined;
    if (!enabled()) return stop(fileId);
    plan.tries += 1;
    const started = await resume(fileId).catch(() => false);
    // A refused resume waits for the user; a started one reports back through kept() if it fails again.
    if (!started) stop(fileId);
  };

  return {
    kept(fileId) {
      const plan = plans.get(fileId) ?? { since: now(), tries: 0 };
      plans.set(fileId, plan);
      if (plan.timer !== undefined || !enabled()) return;
      const wait = pause(plan.tries);
      if (now() + wait - plan.since > windowMs) return stop(fileId);
      plan.due = now() + wait;
      plan.timer = setTimer(() => void attempt(fileId), wait);
    },
    stop,
    nextTry: (fileId) => plans.get(fileId)?.due,
  };
}
