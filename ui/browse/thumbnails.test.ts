import { describe, expect, it } from 'vitest';
import { flush } from '../testing/fakes';
import { testBucket } from '../testing/fakeBucket';
import { type ThumbnailService, createThumbnails } from './thumbnails';

function fakeService(cached: Set<string>) {
  const made: string[] = [];
  const service: ThumbnailService = {
    lookup: async (name) => (cached.has(name.split('\n')[2]) ? { url: `data:cached,${name.split('\n')[2]}` } : { path: `/tmp/${name.split('\n')[2]}` }),
    make: async (name) => {
      made.push(name.split('\n')[2]);
      return { url: `data:made,${name.split('\n')[2]}` };
    },
    text: async () => '',
    discard: async () => {},
  };
  return { service, made };
}

describe('thumbnails', () => {
  it('takes cached pictures without a download and downloads the rest, at most three at once', async () => {
    const { service } = fakeService(new Set(['a.png']));
    const started: string[] = [];
    const finish: Array<() => void> = [];
    const thumbnails = createThumbnails(service, (_bucket, key) => {
      started.push(key);
      return new Promise((resolve) => finish.push(resolve));
    });
    const objects = ['a.png', 'b.png', 'c.png', 'd.png', 'e.png'].map((key) => ({ key, etag: 'e' }));
    thumbnails.want(testBucket, objects);
    await flush();
    // The cached one took a turn and ended; three downloads run, the fifth waits.
    expect(started).toEqual(['b.png', 'c.png', 'd.png']);
    expect(thumbnails.urls.value.get('a.png')).toBe('data:cached,a.png');
    // Scrolled on: e.png is no longer in view before its turn, so it is never fetched.
    thumbnails.want(testBucket, [{ key: 'z.png', etag: 'e' }]);
    finish.splice(0).forEach((done) => done());
    await flush();
    await flush();
    expect(started).toEqual(['b.png', 'c.png', 'd.png', 'z.png']);
    expect(thumbnails.urls.value.get('b.png')).toBe('data:made,b.png');
  });

  it('marks a picture that cannot be shown, and forgets everything on reset', async () => {
    const { service } = fakeService(new Set());
    const thumbnails = createThumbnails(service, () => Promise.reject('NoSuchKey'));
    thumbnails.want(testBucket, [{ key: 'gone.png', etag: 'e' }]);
    await flush();
    expect(thumbnails.urls.value.get('gone.png')).toBe('');
    thumbnails.reset();
    expect(thumbnails.urls.value.size).toBe(0);
  });
});
