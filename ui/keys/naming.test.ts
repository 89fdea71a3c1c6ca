import { describe, expect, it, vi } from 'vitest';
import { createAppState } from '../state/appState';
import type { BucketRecord } from '../state/types';
import { createNaming } from './naming';

const bucket = (nameTemplate?: string): BucketRecord => ({
  id: 1, type: 'r2', bucketName: 'b', accountId: 'a', accessKey: 'k', secretKey: 's', customDomain: '', s3Api: '', nameTemplate,
});
const AT = new Date(2026, 0, 2, 3, 4, 5);

function setUp(settingsTemplate: string, bucketTemplate?: string) {
  const state = createAppState();
  state.updateSettings({ nameTemplate: settingsTemplate });
  state.selectedBucket.value = { value: bucket(bucketTemplate), label: 'b' };
  const hashFile = vi.fn(async (path: string, algorithm: string) => `${algorithm}-of-${path}`.padEnd(64, '0'));
  return { state, hashFile, naming: createNaming({ state, hashFile, uuid: () => 'u', random: (n) => 'x'.repeat(n) }) };
}

describe('naming new queue items', () => {
  it("uses the selected bucket's own template before the one in Settings", async () => {
    const { naming } = setUp('{name}-global.{ext}', '{year}/{name}.{ext}');
    expect(await naming.fileName('a/b.txt', '/l/b.txt', AT)).toBe('2026/b.txt');
    const other = setUp('{name}-global.{ext}', '');
    expect(await other.naming.fileName('a/b.txt', '/l/b.txt', AT)).toBe('b-global.txt');
  });

  it('asks the engine for each hash a file name needs, once per algorithm, and none otherwise', async () => {
    const { naming, hashFile } = setUp('{md5:6}-{md5}-{sha256:4}.{ext}');
    // The fake digests are longer than real ones; {md5} takes its 32 hex digits.
    const md5 = 'md5-of-/l/p.png'.padEnd(32, '0');
    expect(await naming.fileName('p.png', '/l/p.png', AT)).toBe(`md5-of-${md5}-sha2.png`);
    expect(hashFile.mock.calls.sort()).toEqual([['/l/p.png', 'md5'], ['/l/p.png', 'sha256']]);
    const plain = setUp('{dir}{name}.{ext}');
    expect(plain.naming.plain()).toBe(true);
    expect(await plain.naming.fileName('a/b.c', '/l/b.c', AT)).toBe('a/b.c');
    expect(plain.hashFile).not.toHaveBeenCalled();
  });

  it('hashes the bytes of text and image items itself', () => {
    const { naming } = setUp('{md5}_{sha256:8}.{ext}');
    const bytes = new TextEncoder().encode('hello');
    expect(naming.contentName('2026-01-02_03-04-05.txt', () => bytes, AT)).toBe(
      '5d41402abc4b2a76b9719d911017c592_2cf24dba.txt',
    );
  });

  it('a stored template that no longer reads counts as the default', async () => {
    const { naming } = setUp('{broken');
    expect(naming.plain()).toBe(true);
    expect(await naming.fileName('x/y.z', '/l', AT)).toBe('x/y.z');
  });
});
