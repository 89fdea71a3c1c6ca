import { describe, expect, it } from 'vitest';
import { newItemId, objectKey } from './items';

describe('objectKey', () => {
  it.each([
    ['', 'a/b.txt', 'a/b.txt'],
    ['docs', 'a/b.txt', 'docs/a/b.txt'],
    ['docs/', 'a/b.txt', 'docs//a/b.txt'],
    [' ', 'x.png', ' /x.png'],
    ['photos/2024', '', 'photos/2024/'],
    ['', '', ''],
  ])('prefix %j and name %j give %j', (remoteFilenamePrefix, remoteFilename, key) => {
    expect(objectKey({ remoteFilenamePrefix, remoteFilename })).toBe(key);
  });
});

describe('newItemId', () => {
  it('is the time in milliseconds, and never repeats within one millisecond', () => {
    const at = 1_741_165_622_000;
    const ids = [newItemId(at), newItemId(at), newItemId(at), newItemId(at + 10)];
    expect(ids).toEqual([String(at), String(at + 1), String(at + 2), String(at + 10)]);
    // A clock that steps back does not bring an id back either.
    expect(Number(newItemId(at))).toBeGreaterThan(at + 10);
  });
});
