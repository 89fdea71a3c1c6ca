// A service the program gives a screen as it starts. The screen reads it here
// and never builds it: what runs on the real bridge is put together at the
// top (ui/app/), and nothing below reaches up for it.

export interface Provided<T> {
  /** The service given; using it before the program gave it is a fault of the start-up. */
  (): T;
  give(service: T): void;
}

export function provided<T>(what: string): Provided<T> {
  let given: T | undefined;
  const read = () => {
    if (given === undefined) throw new Error(`skiff: ${what} used before the program gave them`);
    return given;
  };
  return Object.assign(read, { give: (service: T) => void (given = service) });
}
