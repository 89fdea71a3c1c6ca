import { describe, expect, it } from 'vitest';
import { createSentUploads } from '../frame/sent';
import { createAppState } from '../state/appState';
import { flush } from '../testing/fakes';
import { type RecentLink, createRecentLinks } from './recentLinks';

const cdn = { id: 1, type: 'r2' as const, bucketName: 'b', accountId: 'a', accessKey: 'k', secretKey: 's', customDomain: 'https://cdn.example', s3Api: '' };
const presigned = { ...cdn, id: 2, customDomain: '' };

function press(bucket: typeof cdn, keys: string[], failed: string[] = []) {
  const sent = createSentUploads();
  const items = keys.map((key) => ({ id: `${bucket.id}-${key}`, key }));
  sent.add(bucket, items);
  let ended = null;
  for (const { id, key } of items) ended = sent.ended({ fileId: id, filename: key, url: '', status: failed.includes(key) ? 'cancelled' : 'success', timestamp: 0 });
  return ended!;
}

describe('the tray\'s recent links', () => {
  it('lists the last five links that went up, newest first, in the chosen format, again when the format changes', async () => {
    const state = createAppState();
    const sent: RecentLink[][] = [];
    const recent = createRecentLinks({ state, presign: async (args) => `https://signed.example/${(args as { key: string }).key}` }, (links) => void sent.push(links));
    const stop = recent.start();
    expect(sent).toEqual([]); // nothing to list yet
    recent.add(press(cdn, ['a.png', 'b.txt', 'c.txt'], ['b.txt']));
    await flush();
    expect(sent.at(-1)).toEqual([
      { label: 'c.txt', text: 'https://cdn.example/c.txt' },
      { label: 'a.png', text: 'https://cdn.example/a.png' },
    ]);
    recent.add(press(presigned, ['d.txt', 'e.txt', 'f.txt', 'g.txt']));
    await flush();
    expect(sent.at(-1)!.map((l) => l.label)).toEqual(['g.txt', 'f.txt', 'e.txt', 'd.txt', 'c.txt']);
    expect(sent.at(-1)![0].text).toMatch(/^https:\/\/signed\.example\/g\.txt/);
    state.updateSettings({ linkFormat: 'markdown' });
    await flush();
    expect(sent.at(-1)![4]).toEqual({ label: 'c.txt', text: '[c.txt](https://cdn.example/c.txt)' });
    const count = sent.length;
    recent.add(press(cdn, ['x.txt'], ['x.txt']));
    stop();
    state.updateSettings({ linkFormat: 'url' });
    await flush();
    expect(sent).toHaveLength(count);
  });

  it('fills the list from the history at start, behind this session\'s links, without failures, deleted objects or repeats', async () => {
    const state = createAppState();
    const sent: RecentLink[][] = [];
    const recent = createRecentLinks({ state, presign: async () => 'https://signed.example/x' }, (links) => void sent.push(links));
    recent.add(press(cdn, ['new.txt']));
    const record = (filename: string, status: 'success' | 'cancelled', extra = {}) =>
      ({ fileId: filename, filename, url: `https://cdn.example/${filename}`, status, timestamp: 0, bucketId: 1, ...extra });
    recent.seed(
      [
        record('new.txt', 'success'),
        record('gone.txt', 'success', { deleted: true }),
        record('stopped.txt', 'cancelled'),
        ...['h1', 'h2', 'h3', 'h4', 'h5'].map((name) => record(`${name}.txt`, 'success')),
      ],
      [cdn],
    );
    await flush();
    expect(sent.at(-1)).toEqual(['new', 'h1', 'h2', 'h3', 'h4'].map((name) => ({ label: `${name}.txt`, text: `https://cdn.example/${name}.txt` })));
  });
});
