// Calls `run` with the latest value once `ms` have passed without a new one.
export interface Debounced<T> {
  (value: T): void;
  /** Drops a call still waiting. */
  cancel(): void;
}

export function debounce<T>(run: (value: T) => void, ms: number): Debounced<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const call = (value: T) => {
    clearTimeout(timer);
    timer = setTimeout(() => run(value), ms);
  };
  call.cancel = () => clearTimeout(timer);
  return call;
}
