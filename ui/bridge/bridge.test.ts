import { afterEach, describe, expect, it, vi } from 'vitest';
import { FRAME_WAIT_MS, createBridge, type SkiffObject } from './bridge';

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
function pendingBridge() {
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

async function readyBridge() {
  const b = pendingBridge();
  await b.ready();
  return b;
}

const flush = () => new Promise<void>((r) => setTimeout(r, 0));

/** Resolves to the settled state of a promise without awaiting it forever. */
async function state<T>(p: Promise<T>) {
  const marker = Symbol();
  const r = await Promise.race([p.then((v) => ({ v }), (e) => ({ e })), flush().then(() => marker)]);
  return r === marker ? 'pending' : r;
}

afterEach(() => vi.restoreAllMocks());

describe('invoke', () => {
  it('resolves each promise with its own reply when replies come out of order', async () => {
    const b = await readyBridge();
    const a = b.bridge.invoke('list-buckets');
    const c = b.bridge.invoke('get-settings');
    const d = b.bridge.invoke('start-upload', { paths: ['/x'] });
    expect(b.calls.map((x) => x.command)).toEqual(['list-buckets', 'get-settings', 'start-upload']);
    const ids = b.calls.map((x) => x.callId);
    expect(new Set(ids).size).toBe(3);

    b.reply(ids[2], true, JSON.stringify({ job: 7 }));
    b.reply(ids[0], true, JSON.stringify(['photos', 'backup']));
    expect(await state(c)).toBe('pending');
    b.reply(ids[1], true, JSON.stringify({ theme: 'dark' }));

    await expect(a).resolves.toEqual(['photos', 'backup']);
    await expect(c).resolves.toEqual({ theme: 'dark' });
    await expect(d).resolves.toEqual({ job: 7 });
  });

  it.each([
    ['null', null],
    ['false', false],
    ['0', 0],
    ['""', ''],
    ['"text"', 'text'],
    ['{"a":[1,{"b":null}]}', { a: [1, { b: null }] }],
  ])('resolves with the parsed result %s', async (json, expected) => {
    const b = await readyBridge();
    const p = b.bridge.invoke('x');
    b.reply(b.calls[0].callId, true, json);
    await expect(p).resolves.toEqual(expected);
  });

  it.each([
    'Access denied',
    'Bucket "photos" not found: check the name',
    '上传失败：网络错误',
    'line one\nline two\t"quoted" \\ back',
    '',
  ])('rejects with the exact error text %j', async (text) => {
    const b = await readyBridge();
    const p = b.bridge.invoke('x');
    b.reply(b.calls[0].callId, false, JSON.stringify(text));
    const reason = await p.catch((e: unknown) => e);
    expect(reason).toBe(text);
    expect(typeof reason).toBe('string');
  });

  it('settles a call only once and ignores replies for unknown ids', async () => {
    const b = await readyBridge();
    const p = b.bridge.invoke('x');
    const id = b.calls[0].callId;
    b.reply(id + 1000, true, '"stray"');
    expect(await state(p)).toBe('pending');
    b.reply(id, true, '"first"');
    b.reply(id, false, '"late error"');
    await expect(p).resolves.toBe('first');
  });

  it('rejects instead of throwing when a success reply is not JSON', async () => {
    const b = await readyBridge();
    const p = b.bridge.invoke('x');
    b.reply(b.calls[0].callId, true, '{oops');
    await expect(p).rejects.toMatch(/malformed/);
  });

  it.each([
    ['no args', undefined, '{}'],
    ['empty object', {}, '{}'],
    ['flat object', { bucket: 'photos', overwrite: false }, '{"bucket":"photos","overwrite":false}'],
    [
      'nested, unicode and quotes',
      { paths: ['C:\\Users\\me\\a "b".txt', '/home/me/照片.jpg'], opts: { partSize: 8, tag: null } },
      '{"paths":["C:\\\\Users\\\\me\\\\a \\"b\\".txt","/home/me/照片.jpg"],"opts":{"partSize":8,"tag":null}}',
    ],
  ])('sends args as JSON text (%s)', async (_name, args, json) => {
    const b = await readyBridge();
    void b.bridge.invoke('cmd', args);
    expect(b.calls).toHaveLength(1);
    expect(b.calls[0].command).toBe('cmd');
    expect(b.calls[0].argsJson).toBe(json);
  });
});

describe('invoke with long arguments', () => {
  // 400 items of 4 KiB: more than three pieces.
  const files = Array.from({ length: 400 }, (_, n) => ({ id: `f-${n}`, source: { fileContent: 'x'.repeat(4096) } }));

  function stagingNative() {
    const sent: string[] = [];
    const staged = new Map<number, string>();
    const calls: Array<{ callId: number; command: string; argsJson: string }> = [];
    const obj: SkiffObject = {
      invoke: (callId, command, argsJson) => {
        sent.push(`invoke ${command}`);
        calls.push({ callId, command, argsJson });
      },
      stage: (callId, piece) => {
        sent.push(`stage ${callId}`);
        staged.set(callId, (staged.get(callId) ?? '') + piece);
      },
      invokeStaged: (callId, command) => {
        sent.push(`invokeStaged ${command}`);
        calls.push({ callId, command, argsJson: staged.get(callId) ?? '' });
        staged.delete(callId);
      },
      replied: { connect: () => undefined },
      emitted: { connect: () => undefined },
    };
    return { obj, sent, calls, staged };
  }

  it('sends them in pieces, one per task, and the calls made meanwhile after them', async () => {
    const native = stagingNative();
    const bridge = createBridge(() => Promise.resolve(native.obj));
    await flush();
    void bridge.invoke('r2_upload', { bucketName: 'b', files });
    void bridge.invoke('r2_cancel_upload', { fileId: 'f-3' });
    // Only the first piece has gone: the page was not held for the rest.
    expect(native.sent).toEqual(['stage 1']);
    await vi.waitFor(() => expect(native.sent.at(-1)).toBe('invoke r2_cancel_upload'));
    const pieces = native.sent.filter((s) => s === 'stage 1').length;
    expect(pieces).toBeGreaterThan(3);
    expect(native.sent.slice(pieces)).toEqual(['invokeStaged r2_upload', 'invoke r2_cancel_upload']);
    expect(native.calls.map((c) => [c.command, JSON.parse(c.argsJson)])).toEqual([
      ['r2_upload', { bucketName: 'b', files }],
      ['r2_cancel_upload', { fileId: 'f-3' }],
    ]);
    expect(native.staged.size).toBe(0);
  });

  it('sends the next piece only once a frame has been drawn, or after a while where none is drawn', async () => {
    vi.useFakeTimers();
    const frames: Array<() => void> = [];
    vi.stubGlobal('requestAnimationFrame', (run: () => void) => frames.push(run));
    vi.stubGlobal('cancelAnimationFrame', () => undefined);
    try {
      const native = stagingNative();
      const bridge = createBridge(() => Promise.resolve(native.obj));
      await vi.advanceTimersByTimeAsync(0);
      const call = bridge.invoke<void>('r2_upload', { bucketName: 'b', files });
      const pieces = () => native.sent.filter((s) => s === 'stage 1').length;
      // Tasks alone do not move it on: it waits for the page's frame.
      await vi.advanceTimersByTimeAsync(FRAME_WAIT_MS - 10);
      expect(pieces()).toBe(1);
      frames.shift()!();
      expect(pieces()).toBe(1); // not within the frame's own callbacks
      await vi.advanceTimersByTimeAsync(0);
      expect(pieces()).toBe(2);
      // No frame comes (a hidden window): the rest goes one piece per wait.
      await vi.advanceTimersByTimeAsync(FRAME_WAIT_MS - 10);
      expect(pieces()).toBe(2);
      await vi.advanceTimersByTimeAsync(20);
      expect(pieces()).toBe(3);
      await vi.advanceTimersByTimeAsync(20 * FRAME_WAIT_MS);
      expect(native.sent.at(-1)).toBe('invokeStaged r2_upload');
      expect(JSON.parse(native.calls[0].argsJson)).toEqual({ bucketName: 'b', files });
      void call;
    } finally {
      vi.unstubAllGlobals();
      vi.useRealTimers();
    }
  });

  it('sends them whole to a native object that cannot stage', async () => {
    const b = await readyBridge();
    void b.bridge.invoke('r2_upload', { bucketName: 'b', files });
    expect(b.calls.map((c) => [c.command, c.argsJson])).toEqual([['r2_upload', JSON.stringify({ bucketName: 'b', files })]]);
  });

  it('refuses arguments JSON cannot write and frees what was staged of them', async () => {
    const native = stagingNative();
    const bridge = createBridge(() => Promise.resolve(native.obj));
    await flush();
    await expect(bridge.invoke('x', { n: 1n })).rejects.toMatch(/BigInt/);
    const late = bridge.invoke('r2_upload', { files: [...files, { n: 2n }] });
    await expect(late).rejects.toMatch(/BigInt/);
    expect(native.sent.at(-1)).toBe('invokeStaged ');
    expect(native.staged.size).toBe(0);
  });
});

describe('events gathered by the shell', () => {
  function gatheringBridge() {
    let deliver!: (json: string) => void;
    const single: string[] = [];
    const obj: SkiffObject = {
      invoke: () => undefined,
      replied: { connect: () => undefined },
      emitted: { connect: () => void single.push('connected') },
      emittedTogether: { connect: (fn) => void (deliver = fn) },
    };
    const bridge = createBridge(() => Promise.resolve(obj));
    return { bridge, single, send: (items: unknown[]) => deliver(JSON.stringify(items)), sendRaw: (json: string) => deliver(json) };
  }

  it('hands each listener its events in the order published, one message after another', async () => {
    const b = gatheringBridge();
    await flush();
    const seen: string[] = [];
    b.bridge.listen<{ n: number }>('upload-progress', (p) => seen.push(`progress ${p.n}`));
    b.bridge.listen('drag-leave', (p) => seen.push(`leave ${JSON.stringify(p)}`));
    b.send(['upload-progress', { n: 1 }, 'drag-leave', {}, 'unheard', { n: 0 }, 'upload-progress', { n: 2 }]);
    b.send(['upload-progress', { n: 3 }]);
    expect(seen).toEqual(['progress 1', 'leave {}', 'progress 2', 'progress 3']);
    // The single-event signal is left alone: each event would come twice.
    expect(b.single).toEqual([]);
  });

  it('keeps delivering when a handler throws, and logs a malformed message', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    const b = gatheringBridge();
    await flush();
    const seen: number[] = [];
    b.bridge.listen('e', () => {
      throw new Error('boom');
    });
    b.bridge.listen<number>('e', (n) => seen.push(n));
    b.sendRaw('[\"e\", 1');
    b.send(['e', 1, 'e', 2]);
    expect(seen).toEqual([1, 2]);
    expect(logged).toHaveBeenCalledTimes(3);
  });
});

describe('before the channel is ready', () => {
  it('queues calls and sends them in order once ready', async () => {
    const b = pendingBridge();
    const first = b.bridge.invoke('one', { n: 1 });
    const second = b.bridge.invoke('two', { n: 2 });
    await flush();
    expect(b.calls).toEqual([]);

    await b.ready();
    expect(b.calls.map((c) => [c.command, c.argsJson])).toEqual([
      ['one', '{"n":1}'],
      ['two', '{"n":2}'],
    ]);
    b.reply(b.calls[1].callId, true, '2');
    b.reply(b.calls[0].callId, true, '1');
    await expect(first).resolves.toBe(1);
    await expect(second).resolves.toBe(2);

    // After readiness calls go straight out.
    void b.bridge.invoke('three');
    expect(b.calls.map((c) => c.command)).toEqual(['one', 'two', 'three']);
    expect(new Set(b.calls.map((c) => c.callId)).size).toBe(3);
  });

  it('rejects queued and later calls with the text when the channel cannot open', async () => {
    const b = pendingBridge();
    const queued = b.bridge.invoke('one').catch((e: unknown) => ({ rejected: e }));
    await b.fail('native bridge unavailable');
    await expect(queued).resolves.toEqual({ rejected: 'native bridge unavailable' });
    await expect(b.bridge.invoke('two')).rejects.toBe('native bridge unavailable');
    expect(b.calls).toEqual([]);
  });
});

describe('listen', () => {
  it('delivers parsed payloads to the handlers of that event, in arrival order', async () => {
    const b = await readyBridge();
    const progress: unknown[] = [];
    const drops: unknown[] = [];
    b.bridge.listen('upload-progress', (p) => progress.push(p));
    b.bridge.listen('drag-drop', (p) => drops.push(p));

    b.emit('upload-progress', { sent: 1 });
    b.emit('drag-drop', { paths: ['/a', '/b'] });
    b.emit('drag-leave', {});
    b.emit('upload-progress', { sent: 2 });

    expect(progress).toEqual([{ sent: 1 }, { sent: 2 }]);
    expect(drops).toEqual([{ paths: ['/a', '/b'] }]);
  });

  it('stops delivery after unlisten, and a second unlisten touches nothing else', async () => {
    const b = await readyBridge();
    const seen: string[] = [];
    const handler = (p: { n: string }) => seen.push(p.n);
    const offA = b.bridge.listen('e', handler);
    const offB = b.bridge.listen('e', handler);

    b.emit('e', { n: '1' });
    offA();
    b.emit('e', { n: '2' });
    offA();
    b.emit('e', { n: '3' });
    offB();
    offB();
    b.emit('e', { n: '4' });

    expect(seen).toEqual(['1', '1', '2', '3']);
  });

  it('keeps delivering to other handlers when one throws', async () => {
    const b = await readyBridge();
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    const seen: unknown[] = [];
    b.bridge.listen('drag-enter', () => {
      throw new Error('boom');
    });
    b.bridge.listen('drag-enter', (p) => seen.push(p));

    b.emit('drag-enter', { paths: ['/x'] });
    b.emit('drag-enter', { paths: ['/y'] });

    expect(seen).toEqual([{ paths: ['/x'] }, { paths: ['/y'] }]);
    expect(logged).toHaveBeenCalledTimes(2);
  });

  it('lets a handler unlisten another during delivery without skipping the rest', async () => {
    const b = await readyBridge();
    const seen: string[] = [];
    let offSecond = () => {};
    b.bridge.listen('e', () => {
      seen.push('first');
      offSecond();
    });
    offSecond = b.bridge.listen('e', () => seen.push('second'));
    b.bridge.listen('e', () => seen.push('third'));

    b.emit('e', {});
    b.emit('e', {});
    expect(seen).toEqual(['first', 'second', 'third', 'first', 'third']);
  });

  it('drops a malformed payload with a log and keeps later events flowing', async () => {
    const b = await readyBridge();
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    const seen: unknown[] = [];
    b.bridge.listen('upload-progress', (p) => seen.push(p));
    b.emitRaw('upload-progress', '{not json');
    b.emit('upload-progress', { sent: 3 });
    expect(seen).toEqual([{ sent: 3 }]);
    expect(logged).toHaveBeenCalledOnce();
  });
});
