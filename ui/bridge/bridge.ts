// Call/reply and event plumbing over the native `skiff` object, independent of
// how that object is obtained (QWebChannel in the program, a fake in tests).
import { jsonPieces } from './pieces';

/** A Qt signal as QWebChannel exposes it to JavaScript. */
export interface QtSignal<F extends (...args: never[]) => void> {
  connect(callback: F): void;
}

/** The object the shell publishes on the web channel as `skiff`. */
export interface SkiffObject {
  invoke(callId: number, command: string, argsJson: string): void;
  /** Arguments too long for one message: pieces first, then the call that takes them. */
  stage?(callId: number, piece: string): void;
  invokeStaged?(callId: number, command: string): void;
  replied: QtSignal<(callId: number, ok: boolean, json: string) => void>;
  emitted: QtSignal<(event: string, payloadJson: string) => void>;
  /** Events gathered: a JSON array of each event's name followed by its payload. */
  emittedTogether?: QtSignal<(eventsJson: string) => void>;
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

/** Where no frame comes within this time (a hidden window), staging goes on without one. */
export const FRAME_WAIT_MS = 50;

/**
 * A turn of the loop after the next frame has been drawn. Pieces sent from
 * tasks that follow each other at once kept the page from drawing for a few
 * hundred milliseconds at a time; one piece a frame keeps it drawing.
 */
const afterFrame = () =>
  new Promise<void>((resolve) => {
    if (typeof requestAnimationFrame !== 'function') {
      setTimeout(resolve, 0);
      return;
    }
    let waiting = true;
    const go = () => {
      if (!waiting) return;
      waiting = false;
      clearTimeout(timer);
      cancelAnimationFrame(frame);
      // Not within the frame's callbacks: the frame is drawn first.
      setTimeout(resolve, 0);
    };
    const timer = setTimeout(go, FRAME_WAIT_MS);
    const frame = requestAnimationFrame(go);
  });

const errorText = (err: unknown): string =>
  typeof err === 'string' ? err : err instanceof Error ? err.message : String(err);

export function createBridge(connect: () => Promise<SkiffObject>): Bridge {
  let nextId = 1;
  const pending = new Map<number, Pending>();
  const listeners = new Map<string, Handler[]>();
  // Calls made before the channel is up wait here, in call order.
  let queue: Array<() => void | Promise<void>> | null = [];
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

  const deliver = (event: string, payload: unknown) => {
    const handlers = listeners.get(event);
    if (!handlers || handlers.length === 0) return;
    // Copy so handlers that (un)listen during delivery do not disturb this round.
    for (const handler of [...handlers]) {
      try {
        handler(payload);
      } catch (err) {
        console.error(`skiff: handler for event "${event}" failed`, err);
      }
    }
  };

  const onEvent = (event: string, payloadJson: string) => {
    if (!listeners.has(event)) return;
    let payload: unknown;
    try {
      payload = payloadJson === '' ? undefined : JSON.parse(payloadJson);
    } catch (err) {
      console.error(`skiff: malformed payload for event "${event}"`, err);
      return;
    }
    deliver(event, payload);
  };

  const onEvents = (eventsJson: string) => {
    let items: unknown;
    try {
      items = JSON.parse(eventsJson);
    } catch (err) {
      console.error('skiff: malformed events', err);
      return;
    }
    if (!Array.isArray(items)) return;
    for (let at = 0; at + 1 < items.length; at += 2) {
      if (typeof items[at] === 'string') deliver(items[at] as string, items[at + 1]);
    }
  };

  connect().then(
    (obj) => {
      native = obj;
      obj.replied.connect(onReply);
      if (obj.emittedTogether) obj.emittedTogether.connect(onEvents);
      else obj.emitted.connect(onEvent);
      const waiting = queue ?? [];
      queue = null;
      for (const send of waiting) sendInOrder(send);
    },
    (err: unknown) => {
      failure = errorText(err);
      queue = null;
      for (const [, call] of pending) call.reject(failure);
      pending.clear();
    },
  );

  // Calls leave in the order they were made. One whose arguments go in pieces
  // takes several tasks; calls made meanwhile wait behind it.
  let sending: Promise<void> | null = null;
  const sendInOrder = (send: () => void | Promise<void>) => {
    const started = sending ? sending.then(send) : send();
    if (!started) return;
    const done = () => {
      if (sending === settled) sending = null;
    };
    const settled: Promise<void> = started.then(done, done);
    sending = settled;
  };

  function invoke<T = unknown>(command: string, args: object = {}): Promise<T> {
    if (failure !== null) return Promise.reject(failure);
    // The first piece is written now, so arguments JSON cannot hold are refused at once.
    let pieces: Generator<string>;
    let first: string;
    try {
      pieces = jsonPieces(args);
      first = pieces.next().value as string;
    } catch (err) {
      return Promise.reject(errorText(err));
    }
    const callId = nextId++;
    return new Promise<T>((resolve, reject) => {
      pending.set(callId, { resolve: resolve as (v: unknown) => void, reject });
      const fail = (err: unknown) => {
        pending.delete(callId);
        reject(errorText(err));
      };
      const send = (): void | Promise<void> => {
        const obj = native!;
        let rest: IteratorResult<string>;
        try {
          rest = pieces.next();
        } catch (err) {
          fail(err);
          return;
        }
        if (rest.done) {
          obj.invoke(callId, command, first);
          return;
        }
        if (!obj.stage || !obj.invokeStaged) {
          try {
            obj.invoke(callId, command, first + rest.value + [...pieces].join(''));
          } catch (err) {
            fail(err);
          }
          return;
        }
        const stage = obj.stage.bind(obj);
        const invokeStaged = obj.invokeStaged.bind(obj);
        return (async () => {
          stage(callId, first);
          try {
            for (let piece: IteratorResult<string> = rest; !piece.done; piece = pieces.next()) {
              await afterFrame();
              stage(callId, piece.value);
            }
          } catch (err) {
            fail(err);
            // A call to no command frees what was staged; its refusal finds no caller.
            invokeStaged(callId, '');
            return;
          }
          invokeStaged(callId, command);
        })();
      };
      if (queue) queue.push(send);
      else sendInOrder(send);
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
