import { describe, expect, it } from 'vitest';
import { createDownloads } from './downloads';

describe('downloads', () => {
  it('runs three at a time and ends each from its call or its report, whichever comes first', async () => {
    const downloads = createDownloads();
    const pending = new Map<string, { resolve: () => void; reject: (err: unknown) => void }>();
    const entries = ['a', 'b', 'c', 'd'].map((key) => ({ key, path: `/d/${key}` }));
    const all = downloads.start(entries, (_key, _path, id) => new Promise<void>((resolve, reject) => pending.set(id, { resolve, reject })));
    await Promise.resolve();
    const states = () => [...downloads.rows.value.values()].map((row) => row.state);
    expect(states()).toEqual(['running', 'running', 'running', 'waiting']);
    const [a, b, c] = [...pending.keys()];
    downloads.report({ id: a, status: { downloading: { bytesDownloaded: 5, totalBytes: 10, progress: 0.5 } } });
    expect(downloads.rows.value.get(a)).toMatchObject({ bytes: 5, total: 10 });
    downloads.report({ id: b, status: { error: { message: 'NoSuchKey', code: 'NotFound' } } });
    pending.get(b)!.resolve(); // the call's end does not overwrite the report's
    pending.get(a)!.resolve();
    pending.get(c)!.reject('disk full');
    downloads.report({ id: 'thumbnail-1', status: 'success' }); // not one of these: ignored
    await new Promise((resolve) => setTimeout(resolve, 0));
    const d = [...pending.keys()][3];
    pending.get(d)!.resolve();
    await all;
    expect([...downloads.rows.value.values()].map(({ state, message }) => [state, message])).toEqual([
      ['success', ''],
      ['error', 'NoSuchKey'],
      ['error', 'disk full'],
      ['success', ''],
    ]);
    downloads.clearFinished();
    expect(downloads.rows.value.size).toBe(0);
  });
});
