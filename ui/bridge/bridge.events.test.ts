import { afterEach, describe, expect, it, vi } from 'vitest';
import { type SkiffObject, createBridge } from './bridge';
import { readyBridge } from '../testing/fakeChannel';
import { flush } from '../testing/fakes';

afterEach(() => vi.restoreAllMocks());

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
