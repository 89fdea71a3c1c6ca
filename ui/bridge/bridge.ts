// Call/reply and event plumbing over the native `skiff` object, independent of
// how that object is obtained (QWebChannel in the program, a fake in tests).

/** A Qt signal as QWebChannel exposes it to JavaScript. */
export interface QtSignal<F extends (...args: never[]) => void> {
  connect(callback: F): void;
}

/** The object the shell publishes on the web channel as `skiff`. */
export interface SkiffObject {
  invoke(callId: number, command: string, argsJson: string): void;
  replied: QtSignal<(callId: number, ok: boolean, json: string) => void>;
  emitted: QtSignal<(event: string, payloadJson: string) => void>;
}

export type Unlisten = () => void;

export interface Bridge {
  invoke<T = unknown>(command: string, args?: object): Promise<T>;
  listen<T = unknown>(event: string, handler: (payload: T) => void): Unlisten;
}

interface Pending {
  resolve(value: unknown): void;
  reject(reason: string): void;
}

type Handler = (payload: unknown) => void;

const errorText = (err: unknown): string =>
  typeof err === 'string' ? err : err instanceof Error ? err.message : String(err);

export function createBridge(connect: () => Promise<SkiffObject>): Bridge {
  let nextId = 1;
  const pending = new Map<number, Pending>();
  const listeners = new Map<string, Handler[]>();
  // Calls made before the channel is up wait here, in call order.
  let queue: Array<() => void> | null = [];
  let native: SkiffObject | null = null;
  let failure: string | null = null;

  const onReply = (callId: number, ok: boolean, json: string) => {
    const call = pending.get(callId);
    if (!call) return;
    pending.delete(callId);
    let value: unknown;
    try {
      // An empty text stands for a call with no result.
      value = json === '' ? undefined : JSON.parse(json);
    } catch {
      call.reject(ok ? `malformed reply: ${json}` : json);
      return;
    }
    if (ok) call.resolve(value);
    else call.reject(typeof value === 'string' ? value : JSON.stringify(value));
  };

  const onEvent = (event: string, payloadJson: string) => {
    const handlers = listeners.get(event);
    if (!handlers || handlers.length === 0) return;
    let payload: unknown;
    try {
      payload = payloadJson === '' ? undefined : JSON.parse(payloadJson);
    } catch (err) {
      console.error(`skiff: malformed payload for event "${event}"`, err);
      return;
    }
    // Copy so handlers that (un)listen during delivery do not disturb this round.
    for (const handler of [...handlers]) {
      try {
        handler(payload);
      } catch (err) {
        console.error(`skiff: handler for event "${event}" failed`, err);
      }
    }
  };

  connect().then(
    (obj) => {
      native = obj;
      obj.replied.connect(onReply);
      obj.emitted.connect(onEvent);
      const waiting = queue ?? [];
      queue = null;
      for (const send of waiting) send();
    },
    (err: unknown) => {
      failure = errorText(err);
      queue = null;
      for (const [, call] of pending) call.reject(failure);
      pending.clear();
    },
  );

  function invoke<T = unknown>(command: string, args: object = {}): Promise<T> {
    if (failure !== null) return Promise.reject(failure);
    let argsJson: string;
    try {
      argsJson = JSON.stringify(args);
    } catch (err) {
      return Promise.reject(errorText(err));
    }
    const callId = nextId++;
    return new Promise<T>((resolve, reject) => {
      pending.set(callId, { resolve: resolve as (v: unknown) => void, reject });
      const send = () => native!.invoke(callId, command, argsJson);
      if (queue) queue.push(send);
      else send();
    });
  }

  function listen<T = unknown>(event: string, handler: (payload: T) => void): Unlisten {
    const entry: Handler = (payload) => handler(payload as T);
    const handlers = listeners.get(event) ?? [];
    handlers.push(entry);
    listeners.set(event, handlers);
    // Each call registers its own entry, so removing it twice is a no-op
    // and never drops another registration of the same handler.
    return () => {
      const current = listeners.get(event);
      if (!current) return;
      const at = current.indexOf(entry);
      if (at >= 0) current.splice(at, 1);
      if (current.length === 0) listeners.delete(event);
    };
  }

  return { invoke, listen };
}
