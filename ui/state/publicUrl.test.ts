import { describe, expect, it } from 'vitest';
import { normalisePublicUrl } from './publicUrl';

describe('the public URL of a bucket', () => {
  it.each([
    ['empty means none', '', ''],
    ['blanks alone mean none', '   ', ''],
    ['a bare host gets https', 'img.example.com', 'https://img.example.com'],
    ['a trailing slash goes', 'cdn.example.com/', 'https://cdn.example.com'],
    ['several trailing slashes go', 'https://cdn.example.com///', 'https://cdn.example.com'],
    ['http is kept', 'http://cdn.example.com', 'http://cdn.example.com'],
    ['r2.dev address', 'https://pub-0123abcd.r2.dev/', 'https://pub-0123abcd.r2.dev'],
    ['a path prefix is kept', 'https://example.com/files/', 'https://example.com/files'],
    ['a port is kept', 'localhost:8080/x', 'https://localhost:8080/x'],
    ['the host is written in lower case', 'HTTPS://CDN.Example.COM/Path', 'https://cdn.example.com/Path'],
    ['blanks around are trimmed', '  cdn.example.com  ', 'https://cdn.example.com'],
  ])('%s', (_name, typed, stored) => {
    expect(normalisePublicUrl(typed)).toEqual({ ok: true, value: stored });
  });

  it.each([
    ['a query', 'https://cdn.example.com/?v=1'],
    ['an empty query', 'https://cdn.example.com/?'],
    ['a fragment', 'cdn.example.com#top'],
    ['another scheme', 'ftp://cdn.example.com'],
    ['a script address', 'javascript://alert(1)'],
    ['no host', 'https://'],
    ['a blank inside the host', 'cdn example.com'],
    ['credentials', 'https://user:secret@cdn.example.com'],
  ])('refuses %s', (_name, typed) => {
    expect(normalisePublicUrl(typed)).toEqual({ ok: false });
  });
});
