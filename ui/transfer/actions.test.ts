import { afterEach, describe, expect, it, vi } from 'vitest';
import { createAppState } from '../state/appState';
import type { BucketRecord, HistoryRecord } from '../state/types';
import { en } from '../texts';
import { memoryDb } from '../testing/fakes';
import { cancelItems, clearHistory, deleteFromBucket, openLink, removeFromHistory } from './actions';

afterEach(() => vi.restoreAllMocks());

const bucket: BucketRecord = {
  id: 1, type: 'r2', bucketName: 'photos', accountId: 'acct', accessKey: 'AK', secretKey: 'SK', customDomain: 'https://cdn.example', s3Api: '',
};
const record: HistoryRecord = { fileId: 'f', filename: 'a b.png', url: 'old', status: 'success', timestamp: 5, bucketId: 1 };

function setUp(answer: boolean, engine: (command: string, args: object) => Promise<unknown> = async () => null) {
  const state = createAppState();
  const store = memoryDb();
  const invoke = vi.fn(engine) as never as <T>(command: string, args?: object) => Promise<T>;
  const asked: string[] = [];
  const deps = {
    state,
    invoke,
    history: store.db.history,
    ask: async (q: { text: string }) => (asked.push(q.text), answer),
    texts: () => en,
  };
  return { state, store, invoke, asked, deps };
}

describe('row actions', () => {
  it('cancels each running item by its id; a refused cancel is only logged', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const invoke = vi.fn(async (_c: string, args: { fileId: string }) => {
      if (args.fileId === 'b') throw 'gone';
      return null;
    });
    await cancelItems(['a', 'b'], invoke as never);
    expect(invoke.mock.calls).toEqual([['r2_cancel_upload', { fileId: 'a' }], ['r2_cancel_upload', { fileId: 'b' }]]);
  });

  it('deletes from the bucket only after the user says so, and keeps the row marked deleted', async () => {
    const kept = setUp(false);
    expect(await deleteFromBucket(record, bucket, kept.deps)).toBe(false);
    expect(kept.invoke).not.toHaveBeenCalled();
    expect(kept.asked).toEqual(['Delete a b.png from bucket photos? Its link stops working; this cannot be undone.']);

    const gone = setUp(true);
    expect(await deleteFromBucket(record, bucket, gone.deps)).toBe(true);
    expect(gone.invoke).toHaveBeenCalledWith('r2_delete_object', {
      bucketName: 'photos', accountId: 'acct', accessKey: 'AK', secretKey: 'SK', key: 'a b.png',
    });
    expect(gone.store.history.get('f')).toEqual({ ...record, deleted: true });
  });

  it('a refused delete says why and changes nothing', async () => {
    const s = setUp(true, async () => Promise.reject('service error'));
    expect(await deleteFromBucket(record, bucket, s.deps)).toBe(false);
    expect(s.state.alertMessage.value).toBe('Delete failed: service error');
    expect(s.store.history.size).toBe(0);
  });

  it('opens the link made from the bucket, or says it could not', async () => {
    const state = createAppState();
    const opened: string[] = [];
    const deps = { state, presign: async () => 'signed', writeText: async () => {}, open: (url: string) => void opened.push(url), texts: () => en };
    await openLink(record, bucket, deps);
    expect(opened).toEqual(['https://cdn.example/a%20b.png']);
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await openLink(record, { ...bucket, customDomain: '' }, { ...deps, presign: async () => Promise.reject('no') });
    expect(state.alertMessage.value).toBe('The link could not be opened');
  });
});

describe('history tools', () => {
  it('removes one row from the history, and its kept source with it', async () => {
    const s = setUp(true);
    await s.store.db.history.put(record, { type: 'file', source: { filePath: '/a' } });
    await s.store.db.history.put({ ...record, fileId: 'g' });
    expect(await removeFromHistory(record, s.deps)).toBe(true);
    expect([...s.store.history.keys()]).toEqual(['g']);
    expect(s.store.sources.size).toBe(0);
  });

  it('clears the history only after the user says so', async () => {
    const kept = setUp(false);
    await kept.store.db.history.put(record);
    expect(await clearHistory(kept.deps)).toBe(false);
    expect(kept.asked).toEqual(['Remove every finished item from the history? The objects stay in their buckets.']);
    expect(kept.store.history.size).toBe(1);

    const cleared = setUp(true);
    await cleared.store.db.history.put(record);
    expect(await clearHistory(cleared.deps)).toBe(true);
    expect(cleared.store.history.size).toBe(0);
  });

  it('a store that fails says so', async () => {
    const s = setUp(true);
    const deps = { ...s.deps, history: { ...s.deps.history, clear: async () => Promise.reject('disk full'), delete: async () => Promise.reject('disk full') } };
    expect(await clearHistory(deps)).toBe(false);
    expect(s.state.alertMessage.value).toBe('Clearing the history failed: disk full');
    expect(await removeFromHistory(record, deps)).toBe(false);
    expect(s.state.alertMessage.value).toBe('Remove failed: disk full');
  });
});
