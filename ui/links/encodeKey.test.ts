import { describe, expect, it } from 'vitest';
import { encodeObjectKey, publicLink } from './encodeKey';

describe('object keys in links', () => {
  it.each([
    ['plain', 'photos/cat.png', 'photos/cat.png'],
    ['unreserved kept', 'a-b_c.d~e', 'a-b_c.d~e'],
    ['space', 'my file.txt', 'my%20file.txt'],
    ['fragment and query marks', 'my file #1?.txt', 'my%20file%20%231%3F.txt'],
    ['percent (an already-encoded look stays literal)', 'a%20b.txt', 'a%2520b.txt'],
    ['plus and parentheses', 'a+b (1).txt', 'a%2Bb%20%281%29.txt'],
    ['other sub-delims', "x!$&'*,;=:@.txt", 'x%21%24%26%27%2A%2C%3B%3D%3A%40.txt'],
    ['Chinese, as UTF-8 bytes', '中文/图.png', '%E4%B8%AD%E6%96%87/%E5%9B%BE.png'],
    ['emoji (four UTF-8 bytes)', '😀.txt', '%F0%9F%98%80.txt'],
    ['leading slash kept', '/up.txt', '/up.txt'],
    ['double slash kept', 'a//b.txt', 'a//b.txt'],
    ['dot segments cannot be resolved away', '../up.txt', '%2E%2E/up.txt'],
    ['single dot segment', 'a/./b', 'a/%2E/b'],
    ['dots inside a name are plain', 'a/.../..b/.hidden', 'a/.../..b/.hidden'],
    ['trailing slash kept', 'folder/', 'folder/'],
    ['backslash', 'a\\b', 'a%5Cb'],
  ])('%s', (_name, key, encoded) => {
    expect(encodeObjectKey(key)).toBe(encoded);
  });

  it('joins the public URL and the key with one slash', () => {
    expect(publicLink('https://cdn.example.com/files', 'a b/#1.txt')).toBe('https://cdn.example.com/files/a%20b/%231.txt');
    // Nothing of the key spills into the query or the fragment.
    const link = new URL(publicLink('https://cdn.example.com', 'x/y?a=1#b'));
    expect(link.pathname).toBe('/x/y%3Fa%3D1%23b');
    expect(link.search + link.hash).toBe('');
  });
});
