import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createBridge } from '../bridge/bridge';
import { createAppState } from '../state/appState';
import type { BucketRecord, UploadProgress } from '../state/types';
import { type WatchService, type WatchedFile, createWatch } from './watch';

const bucket: BucketRecord = { id: 7, type: 'r2', bucketName: 'shots', accountId: 'a', accessKey: 'k', secretKey: 's', customDomain: '', s3Api: '', nameTemplate: '{name}.{ext}' };
const file: WatchedFile = { folder: '/home/u/Shots', path: '/home/u/Shots/a.png', size: 10, modified: 1000 };
const report = (fileId: string, status: UploadProgress['status']): UploadProgress => ({ fileId, filename: 'a.png', url: '', status, timestamp: 0 });
const failure = (message: string, resumable = false) => ({ error: { message, code: 'x', resumable } });

function setUp({ sentIds = ['f1'], pingOk = false } = {}) {
  const state = createAppState();
  state.updateSettings({ watchedFolders: [{ path: '/home/u/Shots/', bucketId: 7, template: 'shots/{name}.{ext}' }] });
  const handlers = new Map<string, (payload: unknown) => void>();
  const listen = ((event: string, handler: (payload: unknown) => void) => {
    handlers.set(event, handler);
    return () => handlers.delete(event);
  }) as ReturnType<typeof createBridge>['listen'];
  const calls: Array<[string, unknown]> = [];
  const following: string[][] = [];
  const record = (name: string) => async (arg?: unknown) => void calls.push([name, arg]);
  const service: WatchService = {
    configure: async (folders, followLinks) => (calls.push(['configure', folders]), following.push(followLinks), { missing: [] }),
    begin: record('begin'),
    uploaded: record('uploaded'),
    failed: record('failed'),
    later: record('later'),
    pause: async (folder, paused) => void calls.push(['pause', { folder, paused }]),
  };
  const runs: unknown[] = [];
  const quick = { run: vi.fn(async (from: unknown) => (runs.push(from), sentIds.length > 0 ? { sent: true, ids: sentIds } : { problem: 'nothing' })) };
  const ping = vi.fn(async () => (pingOk ? null : Promise.reject(new Error('dispatch failure'))));
  const watch = createWatch({ state, listen, service, quick, buckets: async () => [bucket], ping, probeMs: 1000, log: () => {} });
  const stop = watch.start();
  const emit = (event: string, payload: unknown) => handlers.get(event)?.(payload);
  const names = () => calls.map(([name]) => name).filter((name) => name !== 'configure');
  return { state, watch, stop, emit, calls, following, names, runs, ping };
}

describe('watched folders', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('tells the shell the folders, without a trailing separator', async () => {
    const { calls, stop } = setUp();
    expect(calls[0]).toEqual(['configure', ['/home/u/Shots']]);
    stop();
  });

  it('tells the shell which folders follow links: none of those stored before the setting, then the one that turns it on', async () => {
    const { state, following, stop } = setUp();
    const [folder] = state.appSetting.value.watchedFolders ?? [];
    state.updateSettings({ watchedFolders: [{ ...folder, followLinks: true }] });
    state.updateSettings({ watchedFolders: [{ ...folder, followLinks: false }] });
    expect(following).toEqual([[], ['/home/u/Shots'], []]);
    stop();
  });

  it("sends a handed file to its folder's bucket under the folder's template", async () => {
    const { emit, runs, stop } = setUp();
    emit('watch-upload', file);
    await vi.runAllTicks();
    await vi.waitFor(() => expect(runs).toHaveLength(1));
    expect(runs[0]).toEqual({ paths: [file.path], bucket: { label: 'shots', value: { ...bucket, nameTemplate: 'shots/{name}.{ext}' } } });
    stop();
  });

  it.each([
    ['success', 'success' as const, ['uploaded']],
    ['a refusal', failure('service error'), ['failed']],
    ['cancelled', 'cancelled' as const, ['failed']],
  ])('%s: the shell remembers accordingly', async (_, status, expected) => {
    const { emit, names, runs, stop } = setUp();
    emit('watch-upload', file);
    await vi.waitFor(() => expect(runs).toHaveLength(1));
    emit('upload-progress', report('f1', status));
    await vi.waitFor(() => expect(names()).toEqual(expected));
    stop();
  });

  it('takes a final report that came before the upload call answered', async () => {
    const { emit, names, stop } = setUp();
    emit('upload-progress', report('f1', 'success'));
    emit('watch-upload', file);
    await vi.waitFor(() => expect(names()).toEqual(['uploaded']));
    stop();
  });

  it('marks a file nothing was sent for as failed, so it is not handed again unchanged', async () => {
    const { emit, names, stop } = setUp({ sentIds: [] });
    emit('watch-upload', file);
    await vi.waitFor(() => expect(names()).toEqual(['failed']));
    stop();
  });

  it.each([
    ['dispatch failure', failure('dispatch failure')],
    ['a time-out', failure('request has timed out')],
    ['an upload kept for Resume', failure('connection reset', true)],
  ])('out of reach (%s): the file waits, the folder pauses until its bucket answers', async (_, status) => {
    const { watch, emit, calls, names, ping, runs, stop } = setUp();
    emit('watch-upload', file);
    await vi.waitFor(() => expect(runs).toHaveLength(1));
    emit('upload-progress', report('f1', status));
    await vi.waitFor(() => expect(names()).toEqual(['later', 'pause']));
    expect(watch.status.paused.value).toEqual(new Map([['/home/u/Shots', 'shots']]));
    await vi.advanceTimersByTimeAsync(1000);
    expect(ping).toHaveBeenCalledTimes(1);
    expect(watch.status.paused.value.size).toBe(1);
    ping.mockResolvedValue(null);
    await vi.advanceTimersByTimeAsync(1000);
    expect(watch.status.paused.value.size).toBe(0);
    expect(calls.filter(([name]) => name === 'pause').map(([, arg]) => arg)).toEqual([
      { folder: '/home/u/Shots', paused: true },
      { folder: '/home/u/Shots', paused: false },
    ]);
    stop();
  });
});
