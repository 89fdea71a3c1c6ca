import { describe, expect, it } from 'vitest';
import { keptPaths } from './keptName';

/** An `existing` that answers from a fixed set of paths, and counts its calls. */
function disk(paths: readonly string[]) {
  const held = new Set(paths);
  const asked: string[][] = [];
  return {
    asked,
    existing: async (candidates: string[]) => {
      asked.push(candidates);
      return new Set(candidates.filter((path) => held.has(path)));
    },
  };
}

describe('the name of a file kept beside one already there', () => {
  it.each([
    ['the number before the extension', '/d/a.txt', '/', [], '/d/a (2).txt'],
    ['the first number nothing holds', '/d/a.txt', '/', ['/d/a (2).txt', '/d/a (3).txt'], '/d/a (4).txt'],
    ['a name without an extension', '/d/README', '/', [], '/d/README (2)'],
    ['a name that starts with its dot', '/d/.bashrc', '/', [], '/d/.bashrc (2)'],
    ['a dot in a folder is no extension', '/d/v1.2/notes', '/', [], '/d/v1.2/notes (2)'],
    ['".tar" goes with its extension', '/d/site.tar.gz', '/', [], '/d/site (2).tar.gz'],
    ['only the last extension otherwise', '/d/photo.2024.jpg', '/', [], '/d/photo.2024 (2).jpg'],
    ['Windows paths', 'C:\\Users\\u\\sub\\inner.txt', '\\', ['C:\\Users\\u\\sub\\inner (2).txt'], 'C:\\Users\\u\\sub\\inner (3).txt'],
    [
      'past the first twenty numbers',
      '/d/a.txt',
      '/',
      Array.from({ length: 20 }, (_, i) => `/d/a (${i + 2}).txt`),
      '/d/a (22).txt',
    ],
  ])('%s', async (_, path, separator, onDisk, expected) => {
    expect((await keptPaths([path], separator, disk(onDisk).existing, new Set([path]))).get(path)).toBe(expected);
  });

  it('never takes a name another file of the same download goes to, nor one given to another kept file', async () => {
    const { existing, asked } = disk(['/d/a.txt', '/d/b.txt']);
    // "a (2).txt" is one of the files this download writes.
    const planned = new Set(['/d/a.txt', '/d/a (2).txt', '/d/b.txt']);
    const kept = await keptPaths(['/d/a.txt', '/d/b.txt'], '/', existing, planned);
    expect([...kept]).toEqual([
      ['/d/a.txt', '/d/a (3).txt'],
      ['/d/b.txt', '/d/b (2).txt'],
    ]);
    expect(asked).toHaveLength(1); // one question to the file system for both
  });
});
