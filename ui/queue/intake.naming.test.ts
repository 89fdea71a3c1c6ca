import { describe, expect, it } from 'vitest';
import { defaultTextName, imageContent, timestampName, toRemotePath } from './intake';

describe('toRemotePath', () => {
  it.each([
    ['\\photos\\sub\\b.jpg', '\\', 'photos/sub/b.jpg'],
    ['\\a.txt', '\\', 'a.txt'],
    ['\\dir/x\\y.txt', '\\', 'dir/x/y.txt'], // a forward slash on Windows stays as it is
    ['\\\\a\\\\b', '\\', '/a//b'], // one leading separator only; repeats are kept
    ['/photos/sub/b.jpg', '/', 'photos/sub/b.jpg'],
    ['//a', '/', '/a'],
    ['/ spaced /name .txt ', '/', ' spaced /name .txt '],
    ['no-leading\\x', '\\', 'no-leading/x'],
    ['', '/', ''],
  ])('%j with separator %j gives %j', (relative, separator, expected) => {
    expect(toRemotePath(relative, separator)).toBe(expected);
  });
});

describe('timestampName', () => {
  it.each([
    [new Date(2025, 2, 5, 9, 7, 2), '2025-03-05_09-07-02'],
    [new Date(2024, 11, 31, 23, 59, 59), '2024-12-31_23-59-59'],
    [new Date(2026, 0, 1, 0, 0, 0), '2026-01-01_00-00-00'],
  ])('%s is named %j', (at, name) => {
    expect(timestampName(at)).toBe(name);
    expect(defaultTextName(at)).toBe(`${name}.txt`);
  });
});

describe('imageContent', () => {
  it.each([
    ['iVBORw0KGgoAAAANSUhEUg', 'data:image/png;base64,', '.png'],
    ['/9j/4AAQSkZJRg', 'data:image/jpeg;base64,', '.jpg'],
    ['R0lGODlhAQABAIAAAP', 'data:image/gif;base64,', '.gif'],
    ['UklGRiQAAABXRUJQ', 'data:image/webp;base64,', '.webp'],
    ['R0lGODdhAQABAIAAAP', '', '.png'], // GIF87a is not recognised
    ['Qk02AAAAAAAAADYAAAA', '', '.png'], // BMP
    ['', '', '.png'],
  ])('%j is stored with prefix %j and named %j', (base64, prefix, extension) => {
    expect(imageContent(base64)).toEqual({ fileContent: `${prefix}${base64}`, extension });
  });
});
