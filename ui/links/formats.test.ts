import { describe, expect, it } from 'vitest';
import { fillTemplate, formatLink, isImageKey, keyExtension, keyName } from './formats';
import mediaTypesTable from '../../engine/transfer/media_types_table.inc?raw';
import { IMAGE_EXTENSIONS } from './imageExtensions';

const URL_ = 'https://cdn.example.com/x';

describe('link formats', () => {
  it.each([
    ['url', 'a/cat.png', URL_],
    ['markdown', 'a/cat.png', `![cat.png](${URL_})`],
    ['markdown', 'a/notes.txt', `[notes.txt](${URL_})`],
    ['html', 'a/cat.PNG', `<img src="${URL_}" alt="cat.PNG">`],
    ['html', 'a/notes.txt', `<a href="${URL_}">notes.txt</a>`],
    ['bbcode', 'cat.webp', `[img]${URL_}[/img]`],
    ['bbcode', 'notes', `[url=${URL_}]notes[/url]`],
  ] as const)('%s of %s', (format, key, text) => {
    expect(formatLink(format, URL_, key, '')).toBe(text);
  });

  it.each([
    ['markdown', 'a]b[c\\.png', `![a\\]b\\[c\\\\.png](${URL_})`],
    ['markdown', '[x](javascript:1).txt', `[\\[x\\](javascript:1).txt](${URL_})`],
    ['html', '"><script>&.txt', `<a href="${URL_}">&quot;&gt;&lt;script&gt;&amp;.txt</a>`],
    ['html', 'a"b<c>.png', `<img src="${URL_}" alt="a&quot;b&lt;c&gt;.png">`],
  ] as const)('%s escapes the name %s', (format, key, text) => {
    expect(formatLink(format, URL_, key, '')).toBe(text);
  });

  it('escapes the link in an HTML attribute too', () => {
    expect(formatLink('html', 'https://h/k?X-Amz-Date=1&X-Amz-Expires=2', 'k', '')).toBe(
      '<a href="https://h/k?X-Amz-Date=1&amp;X-Amz-Expires=2">k</a>',
    );
  });

  it('fills a custom template once, never reading what it filled in as a placeholder', () => {
    expect(formatLink('custom', URL_, 'dir/{url}.tar.gz', '{name} <{url}> {key} .{ext} {unknown}')).toBe(
      `{url}.tar.gz <${URL_}> dir/{url}.tar.gz .gz {unknown}`,
    );
    expect(fillTemplate('{ext}|{name}', URL_, 'dir/.profile')).toBe('|.profile');
  });

  it.each([
    ['a/b/c.JPG', 'c.JPG', 'JPG', true],
    ['c', 'c', '', false],
    ['dir.png/readme', 'readme', '', false],
    ['.png', '.png', '', false],
    ['folder/', '', '', false],
    ['x.svg', 'x.svg', 'svg', true],
    ['x.pdf', 'x.pdf', 'pdf', false],
  ])('%s: name %s, extension %s, image %s', (key, name, ext, image) => {
    expect([keyName(key), keyExtension(key), isImageKey(key)]).toEqual([name, ext, image]);
  });

  it("knows every image extension of the engine's media-type table, and no other", () => {
    const images = [...mediaTypesTable.matchAll(/\{"([^"]+)", "image\/[^"]+"\}/g)].map((m) => m[1]);
    expect(images.length).toBeGreaterThan(50);
    expect([...IMAGE_EXTENSIONS].sort()).toEqual(images.sort());
  });
});
