// A stand-in for the object QWebChannel hands out, and bridges over it, for the
// bridge's tests.
import { type SkiffObject, createBridge } from '../bridge/bridge';
import { flush } from './fakes';

type ReplyFn = (callId: number, ok: boolean, json: string) => void;
type EventFn = (event: string, payloadJson: string) => void;

/** Stands in for the object QWebChannel hands out; records calls, fires signals. */
function fakeNative() {
  const calls: Array<{ callId: number; command: string; argsJson: string }> = [];
  const replyFns: ReplyFn[] = [];
  const eventFns: EventFn[] = [];
  const obj: SkiffObject = {
    invoke: (callId, command, argsJson) => void calls.push({ callId, command, argsJson }),
    replied: { connect: (fn) => void replyFns.push(fn) },
    emitted: { connect: (fn) => void eventFns.push(fn) },
  };
  return {
    obj,
    calls,
    reply: (callId: number, ok: boolean, json: string) => replyFns.forEach((f) => f(callId, ok, json)),
    emit: (event: string, payload: unknown) =>
      eventFns.forEach((f) => f(event, JSON.stringify(payload))),
    emitRaw: (event: string, payloadJson: string) => eventFns.forEach((f) => f(event, payloadJson)),
  };
}

/** A bridge whose channel becomes ready only when `ready()` is called. */
export function pendingBridge() {
  const native = fakeNative();
  let open!: (o: SkiffObject) => void;
  let fail!: (e: unknown) => void;
  const bridge = createBridge(
    () =>
      new Promise<SkiffObject>((resolve, reject) => {
        open = resolve;
        fail = reject;
      }),
  );
  return {
    ...native,
    bridge,
    ready: async () => {
      open(native.obj);
      await flush();
    },
    fail: async (e: unknown) => {
      fail(e);
      await flush();
    },
  };
}

export async function readyBridge() {
  const b = pendingBridge();
  await b.ready();
  return b;
}
