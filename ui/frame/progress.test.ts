import { afterEach, describe, expect, it, vi } from 'vitest';
import { createAppState } from '../state/appState';
import type { UploadProgress, UploadStatus } from '../state/types';
import { flush, memoryDb } from '../testing/fakes';
import { createPreparedCopies } from '../pictures/prepared';
import { REPORTS_PER_TASK, gatherReports, handleUploadProgress, handleUploadProgressBatch } from './progress';
import { type UploadPress, createSentUploads } from './sent';

afterEach(() => vi.restoreAllMocks());

const running = (bytes: number, total = 100): UploadStatus => ({
  uploading: { progress: bytes / total, bytesUploaded: bytes, totalBytes: total, speed: 10 },
});
const report = (fileId: string, status: UploadStatus, timestamp = 1_700_000_000): UploadProgress => ({
  fileId,
  filename: `${fileId}.bin`,
  url: `https://cdn.example.com/${fileId}.bin`,
  status,
  timestamp,
});

function setUp() {
  const state = createAppState();
  const store = memoryDb();
  const send = (p: unknown) => handleUploadProgress(p, state, store.db.history);
  const ids = () => [...state.progress.value.keys()];
  return { state, store, send, ids };
}

describe('progress tracking', () => {
  it('keeps the latest running report and files the final one in the history', async () => {
    const { state, store, send, ids } = setUp();
    send(report('a', running(0)));
    send(report('a', running(40)));
    expect(state.progress.value.get('a')?.status).toEqual(running(40));
    send(report('a', 'success', 1_700_000_009));
    expect(ids()).toEqual([]);
    await flush();
    expect([...store.history.values()]).toEqual([report('a', 'success', 1_700_000_009)]);
  });

  it.each([
    ['cancelled', 'cancelled'],
    ['an error', { error: { message: 'Network error', code: 'UPLOAD_ERROR' } }],
    ['a status it does not know', 'paused'],
  ])('ends the item on %s like on success', async (_name, status) => {
    const { store, send, ids } = setUp();
    send(report('x', running(10)));
    send(report('x', status as UploadStatus));
    expect(ids()).toEqual([]);
    await flush();
    expect(store.history.get('x')?.status).toEqual(status);
  });

  it('keeps items apart and in the order they first reported', () => {
    const { state, send, ids } = setUp();
    send(report('a', running(1)));
    send(report('b', running(2)));
    send(report('a', running(3)));
    send(report('c', running(4)));
    send(report('b', running(5)));
    expect(ids()).toEqual(['a', 'b', 'c']);
    expect(state.progress.value.get('a')?.status).toEqual(running(3));
    expect(state.progress.value.get('b')?.status).toEqual(running(5));
    // Removed and reported again: to the end.
    send(report('a', 'success'));
    send(report('a', running(0)));
    expect(ids()).toEqual(['b', 'c', 'a']);
  });

  it('records a final report for an id it never saw running; a second final one replaces the first', async () => {
    const { store, send, ids } = setUp();
    send(report('late', { error: { message: 'first', code: 'UPLOAD_ERROR' } }));
    send(report('late', 'success', 1_700_000_050));
    expect(ids()).toEqual([]);
    await flush();
    expect([...store.history.values()]).toEqual([report('late', 'success', 1_700_000_050)]);
  });

  it('drops the entry even when the history write fails, and only logs it', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { store, send, ids } = setUp();
    store.db.history.put = () => Promise.reject('disk full');
    send(report('f', running(5)));
    send(report('f', 'success'));
    expect(ids()).toEqual([]);
    await flush();
    expect(logged).toHaveBeenCalledOnce();
  });

  it('ignores a report without a text fileId', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { store, send, ids } = setUp();
    send({ filename: 'x', status: 'success' });
    send(null);
    expect(ids()).toEqual([]);
    expect(store.calls).toEqual([]);
  });
});

describe('Upload presses', () => {
  const bucket = { id: 7, type: 'r2' as const, bucketName: 'b', accountId: 'a', accessKey: 'k', secretKey: 's', customDomain: '', s3Api: '' };

  function tracked() {
    const state = createAppState();
    const store = memoryDb();
    const sent = createSentUploads();
    const ended: UploadPress[] = [];
    const send = (p: unknown) => handleUploadProgress(p, state, store.db.history, { sent, onPressEnded: (press) => ended.push(press) });
    return { state, store, sent, ended, send };
  }

  it('ends a press once, when its last item ends, with its successes in queue order', async () => {
    const t = tracked();
    const press = t.sent.add(bucket, [
      { id: 'x', key: 'k/x' },
      { id: 'y', key: 'k/y' },
      { id: 'z', key: 'k/z' },
    ]);
    t.send(report('z', running(0)));
    t.send(report('z', 'success'));
    t.send(report('x', { error: { message: 'service error', code: 'UPLOAD_ERROR' } }));
    expect(t.ended).toEqual([]);
    t.send(report('y', running(50)));
    t.send(report('y', 'success'));
    t.send(report('y', 'success'));
    expect(t.ended).toEqual([press]);
    expect([...press.keys].filter(([id]) => press.succeeded.has(id)).map(([, key]) => key)).toEqual(['k/y', 'k/z']);
  });

  it('marks reports and history records of items it sent with their bucket, and no others', async () => {
    const t = tracked();
    t.sent.add(bucket, [{ id: 'x', key: 'x' }]);
    t.send(report('x', running(10)));
    expect(t.state.progress.value.get('x')?.bucketId).toBe(7);
    t.send(report('x', 'cancelled'));
    t.send(report('stranger', 'success'));
    await flush();
    expect(t.store.history.get('x')?.bucketId).toBe(7);
    expect(t.store.history.get('stranger')).not.toHaveProperty('bucketId');
  });

  it('files the source an item was sent from beside its record, marked for Retry', async () => {
    const t = tracked();
    const big = 'x'.repeat(1_048_577);
    t.sent.add(bucket, [
      { id: 'f', key: 'f', source: { type: 'file', source: { filePath: '/a/f' } } },
      { id: 'big', key: 'big', source: { type: 'text', source: { fileContent: big } } },
    ]);
    t.send(report('f', 'cancelled'));
    t.send(report('big', { error: { message: 'service error', code: 'UPLOAD_ERROR' } }));
    t.send(report('stranger', 'cancelled'));
    await flush();
    expect(t.store.history.get('f')?.retry).toBe('kept');
    expect(t.store.sources.get('f')).toEqual({ type: 'file', source: { filePath: '/a/f' } });
    // Too large to keep: only this session can send it again.
    expect(t.store.history.get('big')?.retry).toBe('session');
    expect(t.store.sources.has('big')).toBe(false);
    expect(t.sent.sourceOf('big')?.source).toEqual({ fileContent: big });
    expect(t.store.history.get('stranger')).not.toHaveProperty('retry');
  });

  it('an item whose upload the engine kept leaves the map for the interrupted rows, not the history', async () => {
    const state = createAppState();
    const store = memoryDb();
    const sent = createSentUploads();
    const ended: UploadPress[] = [];
    const kept: string[] = [];
    const tracking = { sent, onPressEnded: (press: UploadPress) => ended.push(press), kept: (r: UploadProgress) => kept.push(r.fileId) };
    const send = (p: unknown) => handleUploadProgress(p, state, store.db.history, tracking);
    const keptStatus = { error: { message: 'dispatch failure', code: 'UPLOAD_ERROR', resumable: true } };
    const both = sent.add(bucket, [{ id: 'k', key: 'k' }, { id: 'ok', key: 'ok' }]);
    send(report('k', running(10)));
    send(report('k', keptStatus));
    send(report('ok', 'success'));
    // A resume that found the service still out of reach: its press of one has not ended for the user.
    sent.add(bucket, [{ id: 'k', key: 'k' }]);
    send(report('k', keptStatus));
    await flush();
    expect([...state.progress.value.keys()]).toEqual([]);
    expect(kept).toEqual(['k', 'k']);
    expect([...store.history.keys()]).toEqual(['ok']);
    expect(ended).toEqual([both]);
  });

  it('two presses end on their own; a dropped press never ends', () => {
    const t = tracked();
    const first = t.sent.add(bucket, [{ id: 'a', key: 'a' }]);
    const dropped = t.sent.add(bucket, [{ id: 'b', key: 'b' }]);
    const second = t.sent.add(bucket, [{ id: 'c', key: 'c' }]);
    t.sent.drop(dropped);
    t.send(report('c', 'success'));
    t.send(report('b', 'success'));
    t.send(report('a', 'success'));
    expect(t.ended).toEqual([second, first]);
  });
});

describe('prepared picture copies', () => {
  function withCopies() {
    const state = createAppState();
    const store = memoryDb();
    const released: string[] = [];
    const prepared = createPreparedCopies(async (path) => void released.push(path));
    const tracking = { sent: createSentUploads(), onPressEnded: () => {}, prepared };
    const send = (p: unknown) => handleUploadProgress(p, state, store.db.history, tracking);
    return { state, store, released, prepared, send };
  }

  it('marks reports with the saving and releases the copy on the final report only', async () => {
    const t = withCopies();
    t.prepared.add(new Map([['a', { path: '/work/a.webp', savedBytes: 1_258_291 }], ['b', { path: '/work/b.jpg', savedBytes: 12 }]]));
    t.send(report('a', running(10)));
    expect(t.state.progress.value.get('a')?.savedBytes).toBe(1_258_291);
    expect(t.released).toEqual([]);
    t.send(report('a', 'success'));
    t.send(report('b', { error: { message: 'Network error', code: 'UPLOAD_ERROR' } }));
    t.send(report('plain', 'success'));
    expect(t.released).toEqual(['/work/a.webp', '/work/b.jpg']);
    await flush();
    expect(t.store.history.get('a')?.savedBytes).toBe(1_258_291);
    expect(t.store.history.get('plain')).not.toHaveProperty('savedBytes');
    // A late repeat of a final report has nothing left to release.
    t.send(report('a', 'success'));
    expect(t.released).toHaveLength(2);
  });

  it('keeps on the record the options an animation went without; one sent from its own file has nothing to release', async () => {
    const t = withCopies();
    t.prepared.add(new Map([['gif', { path: null, savedBytes: 0, notApplied: ['scale' as const, 'webp' as const] }]]));
    t.send(report('gif', 'success'));
    await flush();
    expect(t.store.history.get('gif')?.animationNotApplied).toEqual(['scale', 'webp']);
    expect(t.released).toEqual([]);
    expect(t.store.history.get('gif')?.savedBytes).toBe(0);
  });

  it('releases at once what a refused press or a newer copy of the same item leaves behind', () => {
    const t = withCopies();
    t.prepared.add(new Map([['a', { path: '/work/1.png', savedBytes: 5 }], ['b', { path: '/work/2.png', savedBytes: 5 }]]));
    t.prepared.add(new Map([['a', { path: '/work/3.png', savedBytes: 7 }]]));
    expect(t.released).toEqual(['/work/1.png']);
    t.prepared.drop(['a', 'b']);
    expect(t.released).toEqual(['/work/1.png', '/work/3.png', '/work/2.png']);
  });
});

describe('a burst applied together', () => {
  it('writes the items that ended in it with one store call, the last report of an item winning', async () => {
    const { state, store } = setUp();
    handleUploadProgressBatch([report('a', running(1)), report('b', running(1)), report('c', running(1))], state, store.db.history);
    handleUploadProgressBatch(
      [report('a', 'success', 1), report('b', running(50)), report('c', 'cancelled', 2), report('c', 'success', 3)],
      state,
      store.db.history,
    );
    expect([...state.progress.value.keys()]).toEqual(['b']);
    await flush();
    expect(store.calls).toEqual(['history.putMany a c c']);
    expect(store.history.get('c')?.status).toBe('success');
  });

  it('only logs a refused write, and the ended items still leave the map', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { state, store } = setUp();
    store.db.history.putMany = () => Promise.reject('disk full');
    handleUploadProgressBatch([report('a', running(1)), report('a', 'success'), report('b', 'cancelled')], state, store.db.history);
    expect(state.progress.value.size).toBe(0);
    await flush();
    expect(logged).toHaveBeenCalledOnce();
  });
});

describe('gathering the reports of a burst', () => {
  it('hands them on in order, at most REPORTS_PER_TASK in one task', async () => {
    const batches: number[][] = [];
    const listener = gatherReports((payloads) => batches.push(payloads as number[]));
    const burst = Array.from({ length: REPORTS_PER_TASK * 2 + 3 }, (_, i) => i);
    for (const n of burst) listener(n);
    expect(batches).toEqual([]);
    for (let i = 0; i < 3; i++) await flush();
    expect(batches.map((b) => b.length)).toEqual([REPORTS_PER_TASK, REPORTS_PER_TASK, 3]);
    expect(batches.flat()).toEqual(burst);
    listener(-1);
    await flush();
    expect(batches.at(-1)).toEqual([-1]);
  });
});
