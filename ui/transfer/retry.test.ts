import { afterEach, describe, expect, it, vi } from 'vitest';
import { createSentUploads } from '../frame/sent';
import { createAppState } from '../state/appState';
import type { BucketRecord, HistoryRecord, RetrySource, UploadProgress } from '../state/types';
import { en } from '../texts';
import { memoryDb } from '../testing/fakes';
import { MAX_KEPT_CONTENT, historyEntry, retryOffer } from '../frame/keptSource';
import { retryItem } from './retry';

afterEach(() => vi.restoreAllMocks());

const bucket: BucketRecord = {
  id: 4, type: 'r2', bucketName: 'photos', accountId: 'acct', accessKey: 'AK', secretKey: 'SK', customDomain: '', s3Api: '',
};
const failed: HistoryRecord = {
  fileId: 'f1', filename: 'dir/a.txt', url: 'u', status: { error: { message: 'no such file', code: 'UPLOAD_ERROR' } }, timestamp: 5, bucketId: 4,
};
const file: RetrySource = { type: 'file', source: { filePath: '/home/u/a.txt' } };
const text = (bytes: number): RetrySource => ({ type: 'text', source: { fileContent: 'é'.repeat(bytes / 2) } });

describe('what a history record keeps for Retry', () => {
  it.each([
    ['a file: its path', file, 'kept', true],
    ['content of exactly 1 MiB in UTF-8', text(MAX_KEPT_CONTENT), 'kept', true],
    ['content one character over 1 MiB', text(MAX_KEPT_CONTENT + 2), 'session', false],
    ['an item sent before sources were kept', undefined, undefined, false],
  ])('%s', (_name, source, retry, stored) => {
    const { record, source: kept } = historyEntry(failed as UploadProgress, source);
    expect(record.retry).toBe(retry);
    expect(kept).toBe(stored ? source : undefined);
  });

  it.each([['a file', file], ['a text', text(8)]])('nothing for %s that succeeded: it is never sent again', (_name, source) => {
    const report = { ...failed, status: 'success' } as UploadProgress;
    expect(historyEntry(report, source)).toEqual({ record: report });
  });

  it.each([
    ['failed, kept', failed, 'error', bucket, false, 'retry'],
    ['cancelled, kept', { ...failed, status: 'cancelled' }, 'cancelled', bucket, false, 'retry'],
    ['succeeded', { ...failed, status: 'success' }, 'success', bucket, false, 'none'],
    ['its bucket is gone', failed, 'error', undefined, false, 'none'],
    ['a record from before', { ...failed, retry: undefined }, 'error', bucket, false, 'none'],
    ['large content after a restart', { ...failed, retry: 'session' }, 'error', bucket, false, 'notAfterRestart'],
    ['large content in the same session', { ...failed, retry: 'session' }, 'error', bucket, true, 'retry'],
  ] as const)('%s: %s', (_name, record, kind, where, inSession, offer) => {
    const sent = { sourceOf: (id: string) => (inSession && id === 'f1' ? text(4) : undefined) };
    expect(retryOffer({ retry: 'kept', ...record } as HistoryRecord, kind, where, sent)).toBe(offer);
  });
});

describe('retry', () => {
  function setUp(engine: (command: string, args: object) => Promise<unknown> = async () => null) {
    const state = createAppState();
    const store = memoryDb();
    const sent = createSentUploads();
    const engineCalls = vi.fn(engine);
    const invoke = engineCalls as never as <T>(command: string, args?: object) => Promise<T>;
    const deps = { state, invoke, history: store.db.history, sent, texts: () => en };
    return { state, store, sent, invoke: engineCalls, deps };
  }

  it('sends the item again with its key, bucket and id from the kept source, as a press of its own', async () => {
    const s = setUp();
    await s.store.db.history.put({ ...failed, retry: 'kept' }, file);
    expect(await retryItem(failed, bucket, s.deps)).toBe(true);
    expect(s.invoke).toHaveBeenCalledWith('r2_upload', {
      bucketName: 'photos', accountId: 'acct', accessKey: 'AK', secretKey: 'SK', bucketId: 4,
      files: [{ id: 'f1', type: 'file', source: { filePath: '/home/u/a.txt' }, remoteFilename: 'dir/a.txt', remoteFilenamePrefix: '' }],
    });
    // Its reports name the bucket, and its end keeps the source again.
    expect(s.sent.bucketIdOf('f1')).toBe(4);
    expect(s.sent.sourceOf('f1')).toEqual(file);
  });

  it('takes content still held in this session before the store', async () => {
    const s = setUp();
    s.sent.add(bucket, [{ id: 'f1', key: 'dir/a.txt', source: text(8) }]);
    s.sent.ended({ ...failed, status: 'cancelled' });
    expect(await retryItem({ ...failed, retry: 'session' }, bucket, s.deps)).toBe(true);
    expect(s.invoke.mock.calls[0][1]).toMatchObject({ files: [{ type: 'text', source: { fileContent: 'éééé' } }] });
  });

  it('says so when the engine refuses or nothing was kept, and forgets the press', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const refused = setUp(async () => Promise.reject('the bucket is gone'));
    await refused.store.db.history.put(failed, file);
    expect(await retryItem(failed, bucket, refused.deps)).toBe(false);
    expect(refused.state.alertMessage.value).toBe('Retry failed: the bucket is gone');
    expect(refused.sent.wasSent('f1')).toBe(false);

    const nothing = setUp();
    expect(await retryItem(failed, bucket, nothing.deps)).toBe(false);
    expect(nothing.invoke).not.toHaveBeenCalled();
    expect(nothing.state.alertMessage.value).toBe('Retry failed: what it was sent from is no longer kept');
  });
});
