import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createAppState } from '../state/appState';
import type { BucketRecord } from '../state/types';
import { en, zh } from '../texts';
import { type LinkDeps, copyLink, copyLinks } from './copy';
import { bucketOfRecord } from './objectLink';

const bucket = (over: Partial<BucketRecord>): BucketRecord => ({
  id: 1,
  type: 'r2',
  bucketName: 'photos',
  accountId: 'acct',
  accessKey: 'AK',
  secretKey: 'SK',
  customDomain: '',
  s3Api: '',
  ...over,
});
const PUBLIC = bucket({ customDomain: 'https://cdn.example.com' });
const PRIVATE = bucket({ id: 2, bucketName: 'private' });

function setUp(locale = 'en') {
  const state = createAppState();
  state.updateSettings({ locale });
  const written: string[] = [];
  const presign = vi.fn(async (args: { key: string; expiresIn: number }) => `https://signed/${args.key}?X-Amz-Expires=${args.expiresIn}`);
  let refuse = false;
  const deps: LinkDeps = {
    state,
    presign,
    writeText: async (text) => {
      if (refuse) throw new Error('the clipboard is owned elsewhere');
      written.push(text);
    },
  };
  return { state, written, presign, deps, refuse: () => (refuse = true) };
}

beforeEach(() => vi.spyOn(console, 'error').mockImplementation(() => {}));
afterEach(() => vi.restoreAllMocks());

describe('copying one link', () => {
  it('copies the public link in the chosen format, or in the format picked from the menu', async () => {
    const s = setUp();
    s.state.updateSettings({ linkFormat: 'markdown' });
    await copyLink({ key: 'a b/cat.png', bucket: PUBLIC, recordedUrl: 'ignored' }, s.deps);
    await copyLink({ key: 'a b/cat.png', bucket: PUBLIC, recordedUrl: 'ignored' }, s.deps, 'bbcode');
    expect(s.written).toEqual([
      '![cat.png](https://cdn.example.com/a%20b/cat.png)',
      '[img]https://cdn.example.com/a%20b/cat.png[/img]',
    ]);
    expect(s.presign).not.toHaveBeenCalled();
    expect(s.state.alertMessage.value).toBe(en.fileUploader.uploadStatus.copySuccess);
  });

  it.each([
    ['en', 3600, 'Copy Success · valid for 1 hour'],
    ['zh', 604_800, '复制成功 · 有效期 7 天'],
  ])('without a public URL, presigns for the chosen validity and says how long it opens (%s)', async (locale, validity, alert) => {
    const s = setUp(locale);
    s.state.updateSettings({ presignValidity: validity });
    await copyLink({ key: 'k.txt', bucket: PRIVATE, recordedUrl: 'ignored' }, s.deps);
    expect(s.presign).toHaveBeenCalledWith({
      accountId: 'acct',
      accessKey: 'AK',
      secretKey: 'SK',
      bucketName: 'private',
      key: 'k.txt',
      expiresIn: validity,
    });
    expect(s.written).toEqual([`https://signed/k.txt?X-Amz-Expires=${validity}`]);
    expect(s.state.alertMessage.value).toBe(alert);
  });

  it('an old public address typed without a scheme still gives a whole link', async () => {
    const s = setUp();
    await copyLink({ key: '#1.txt', bucket: bucket({ customDomain: 'img.example.com/' }), recordedUrl: '' }, s.deps);
    expect(s.written).toEqual(['https://img.example.com/%231.txt']);
  });

  it('without a known bucket, copies the address the item was recorded with', async () => {
    const s = setUp();
    await copyLink({ key: 'k', recordedUrl: 'https://old.example.com/k' }, s.deps);
    expect(s.written).toEqual(['https://old.example.com/k']);
  });

  it.each([
    ['the engine cannot presign', (s: ReturnType<typeof setUp>) => s.presign.mockRejectedValueOnce('failed to construct request')],
    ['the clipboard refuses', (s: ReturnType<typeof setUp>) => s.refuse()],
  ])('says "Copy Failed" when %s', async (_name, fault) => {
    const s = setUp('zh');
    fault(s);
    expect(await copyLink({ key: 'k', bucket: PRIVATE, recordedUrl: '' }, s.deps)).toBe(false);
    expect(s.state.alertMessage.value).toBe(zh.fileUploader.uploadStatus.copyFailed);
  });
});

describe('copying several links', () => {
  it('writes one per line in the order given, leaves out a link that cannot be made, and counts', async () => {
    const s = setUp();
    s.state.updateSettings({ linkFormat: 'html' });
    s.presign.mockImplementation(async ({ key }) => {
      if (key === 'bad') throw new Error('no');
      return `https://signed/${key}?a=1&b=2`;
    });
    const copied = await copyLinks(
      [
        { key: 'z.png', bucket: PUBLIC, recordedUrl: '' },
        { key: 'bad', bucket: PRIVATE, recordedUrl: '' },
        { key: 'a.txt', bucket: PRIVATE, recordedUrl: '' },
      ],
      s.deps,
    );
    expect(copied).toBe(2);
    expect(s.written).toEqual([
      '<img src="https://cdn.example.com/z.png" alt="z.png">\n<a href="https://signed/a.txt?a=1&amp;b=2">a.txt</a>',
    ]);
    expect(s.state.alertMessage.value).toBe('2 links copied · valid for 7 days');
  });

  it('one link reads in the singular; nothing to copy leaves the clipboard alone', async () => {
    const s = setUp('zh');
    expect(await copyLinks([], s.deps)).toBe(0);
    expect(s.written).toEqual([]);
    await copyLinks([{ key: 'a', bucket: PUBLIC, recordedUrl: '' }], s.deps);
    expect(s.state.alertMessage.value).toBe('已复制 1 个链接');
  });
});

describe('the bucket of a history record', () => {
  const buckets = [PUBLIC, PRIVATE, bucket({ id: 3, bucketName: 'other', customDomain: 'img.example.com' })];
  const record = (url: string, bucketId?: number) => ({ fileId: 'f', filename: 'a/b.txt', url, status: 'success' as const, timestamp: 1, bucketId });

  it.each([
    ['named by the record', record('whatever', 2), 2],
    ['named but since deleted', record('https://cdn.example.com/a/b.txt', 9), undefined],
    ['an old record, by its custom domain as then stored', record('img.example.com/a/b.txt'), 3],
    ['an old record of the only bucket without a domain in that account', record('https://acct.r2.cloudflarestorage.com/a/b.txt'), 2],
    ['an old record that fits no bucket', record('https://elsewhere/a/b.txt'), undefined],
  ])('%s', (_name, rec, id) => {
    expect(bucketOfRecord(rec, buckets)?.id).toBe(id);
  });

  it('an old record that fits two buckets of one account is left to its recorded address', () => {
    const twins = [PRIVATE, bucket({ id: 4, bucketName: 'twin' })];
    expect(bucketOfRecord(record('https://acct.r2.cloudflarestorage.com/a/b.txt'), twins)).toBeUndefined();
  });
});
