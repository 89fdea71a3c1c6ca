// The page-level wiring: globals from qwebchannel.js in, window.__SKIFF__ out.
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { SkiffObject } from './bridge';

type ReplyFn = (callId: number, ok: boolean, json: string) => void;
type EventFn = (event: string, payloadJson: string) => void;

afterEach(() => {
  vi.unstubAllGlobals();
  vi.resetModules();
});

/** Mimics what qwebchannel.js provides: a constructor that calls back with the channel. */
function installChannel(objects: Record<string, unknown>) {
  const transport = { name: 'transport' };
  const seenTransports: unknown[] = [];
  class FakeChannel {
    constructor(t: unknown, ready: (c: { objects: Record<string, unknown> }) => void) {
      seenTransports.push(t);
      queueMicrotask(() => ready({ objects }));
    }
  }
  vi.stubGlobal('window', { QWebChannel: FakeChannel, qt: { webChannelTransport: transport } });
  return { transport, seenTransports };
}

describe('bridge wiring', () => {
  it('talks to channel.objects.skiff and exposes the same functions as window.__SKIFF__', async () => {
    const sent: Array<[number, string, string]> = [];
    let reply: ReplyFn = () => {};
    let emit: EventFn = () => {};
    const skiff: SkiffObject = {
      invoke: (id, cmd, args) => void sent.push([id, cmd, args]),
      replied: { connect: (f) => void (reply = f) },
      emitted: { connect: (f) => void (emit = f) },
    };
    const { transport, seenTransports } = installChannel({ skiff });

    const mod = await import('./index');
    expect(window.__SKIFF__?.invoke).toBe(mod.invoke);
    expect(window.__SKIFF__?.listen).toBe(mod.listen);
    expect(seenTransports).toEqual([transport]);

    const result = window.__SKIFF__!.invoke('ping', { n: 1 });
    await new Promise((r) => setTimeout(r, 0));
    expect(sent).toEqual([[sent[0][0], 'ping', '{"n":1}']]);
    reply(sent[0][0], true, '"pong"');
    await expect(result).resolves.toBe('pong');

    const got: unknown[] = [];
    mod.listen('drag-leave', (p) => got.push(p));
    emit('drag-leave', '{}');
    expect(got).toEqual([{}]);
  });

  it.each([
    ['qwebchannel.js missing', undefined],
    ['no skiff object published', {}],
  ])('rejects calls with a text when %s', async (_name, objects) => {
    if (objects) installChannel(objects);
    else vi.stubGlobal('window', {});
    const mod = await import('./index');
    const reason = await mod.invoke('ping').catch((e: unknown) => e);
    expect(typeof reason).toBe('string');
    expect(reason).toMatch(/native bridge unavailable/);
  });
});
