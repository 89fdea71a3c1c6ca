import { describe, expect, it } from 'vitest';
import { dateText } from './format';
import { crumbsOf, hasThumbnail, nameIn, parentOf, previewKind, validName } from './paths';

describe('paths', () => {
  it('makes breadcrumbs of a prefix', () => {
    expect(crumbsOf('')).toEqual([]);
    expect(crumbsOf('a/b c/')).toEqual([
      { label: 'a', prefix: 'a/' },
      { label: 'b c', prefix: 'a/b c/' },
    ]);
  });

  it.each([
    ['', 'a.txt', 'a.txt'],
    ['p/', 'p/a.txt', 'a.txt'],
    ['p/', 'p/q/', 'q'],
  ])('names %s + %s as %s', (prefix, key, name) => expect(nameIn(prefix, key)).toBe(name));

  it.each([
    ['a.txt', ''],
    ['p/q/a.txt', 'p/q/'],
    ['p/q/', 'p/'],
  ])('finds the folder of %s', (key, parent) => expect(parentOf(key)).toBe(parent));

  it.each([
    ['photos', true],
    ['a/b', true],
    ['', false],
    ['  ', false],
    ['/a', false],
    ['a/', false],
    ['a//b', false],
    ['../a', false],
    ['a/./b', false],
  ])('takes %j as a name: %s', (name, valid) => expect(validName(name)).toBe(valid));

  it.each([
    ['a.PNG', 10, 'image', true],
    ['a.jpg', 20 * 1024 * 1024 + 1, null, false],
    ['empty.png', 0, 'image', false],
    ['a.svg', 10, 'text', false],
    ['notes.md', 10, 'text', false],
    ['big.log', 2 * 1024 * 1024, null, false],
    ['archive.zip', 10, null, false],
  ])('previews %s of %d bytes as %s', (key, size, kind, thumbnail) => {
    expect(previewKind(key, size)).toBe(kind);
    expect(hasThumbnail(key, size)).toBe(thumbnail);
  });
});

describe('dates', () => {
  it('reads ISO text and epoch numbers, and nothing from rubbish', () => {
    const iso = dateText('2026-01-02T03:04:05.000Z');
    expect(iso).toMatch(/2026/);
    expect(dateText(Date.parse('2026-01-02T03:04:05.000Z') / 1000)).toBe(iso);
    expect(dateText('yesterday')).toBe('');
  });
});
