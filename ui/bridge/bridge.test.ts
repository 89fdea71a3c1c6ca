import { afterEach, describe, expect, it, vi } from 'vitest';
import { FRAME_WAIT_MS, createBridge, type SkiffObject } from './bridge';
import { pendingBridge, readyBridge } from '../testing/fakeChannel';
import { flush } from '../testing/fakes';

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
