import { describe, expect, it } from 'vitest';
import { DEFAULT_NAME_TEMPLATE, type NameValues, applyTemplate, parseTemplate, randomText, splitPath } from './nameTemplate';

const MD5 = '5d41402abc4b2a76b9719d911017c592';
const SHA256 = '2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824';
// 2026-03-05 09:07:02.045 local time.
const AT = new Date(2026, 2, 5, 9, 7, 2, 45);

function named(template: string, path: string): string {
  const checked = parseTemplate(template);
  if (!checked.ok) throw new Error(`refused ${checked.placeholder}`);
  const values: NameValues = {
    ...splitPath(path),
    at: AT,
    hashes: { md5: MD5, sha256: SHA256 },
    uuid: () => '00000000-0000-4000-8000-000000000000',
    random: (n) => 'r'.repeat(n),
  };
  return applyTemplate(checked.parts, values);
}

describe('name templates', () => {
  it.each([
    ['the default keeps a folder item as it is', DEFAULT_NAME_TEMPLATE, 'photos/sub/b.jpg', 'photos/sub/b.jpg'],
    ['the default keeps a name without extension without a dot', DEFAULT_NAME_TEMPLATE, 'README', 'README'],
    ['a hidden file has no extension', DEFAULT_NAME_TEMPLATE, 'dir/.profile', 'dir/.profile'],
    ['only the last dot starts the extension', '{name}|{ext}', 'a.tar.gz', 'a.tar|gz'],
    ['date and time, zero-padded', '{year}-{month}-{day} {hour}:{minute}:{second}.{millisecond}', 'x', '2026-03-05 09:07:02.045'],
    ['Unix milliseconds', '{timestamp}', 'x', String(AT.getTime())],
    ['dir is empty outside a folder', '[{dir}]{name}', 'one.txt', '[]one'],
    ['hashes whole and cut', '{md5}/{md5:8}/{sha256:12}/{sha256}', 'x', `${MD5}/${MD5.slice(0, 8)}/${SHA256.slice(0, 12)}/${SHA256}`],
    ['uuid and random', '{uuid}-{random:5}', 'x', '00000000-0000-4000-8000-000000000000-rrrrr'],
    ['a dot before an empty extension goes, another dot stays', '{name}.x.{ext}', 'noext', 'noext.x'],
    ['a typical image-host pattern', '{year}/{month}/{md5:8}.{ext}', 'shots/cat.PNG', `2026/03/${MD5.slice(0, 8)}.PNG`],
    ['plain text only', 'fixed.txt', 'x', 'fixed.txt'],
  ])('%s', (_name, template, path, expected) => {
    expect(named(template, path)).toBe(expected);
  });

  it.each([
    ['an unknown name', 'a{nope}b', '{nope}'],
    ['random without a length', '{random}', '{random}'],
    ['random of 0', '{random:0}', '{random:0}'],
    ['random of 65', '{random:65}', '{random:65}'],
    ['an md5 longer than 32', '{md5:33}', '{md5:33}'],
    ['a length that is no number', '{sha256:x}', '{sha256:x}'],
    ['a leading zero', '{md5:08}', '{md5:08}'],
    ['two colons', '{md5:8:1}', '{md5:8:1}'],
    ['an unclosed brace', '{name', '{name'],
    ['a stray closing brace', 'a}b', 'a}'],
    ['placeholders are case-sensitive', '{Year}', '{Year}'],
  ])('refuses %s, naming it', (_name, template, placeholder) => {
    expect(parseTemplate(template)).toEqual({ ok: false, placeholder });
  });

  it('random text draws only from [a-z0-9], evenly, retrying the bytes that would bias it', () => {
    let calls = 0;
    // 252 and up would favour the first characters: those bytes are drawn again.
    const text = randomText(4, (bytes) => {
      calls += 1;
      bytes.set(calls === 1 ? [255, 252, 0, 35, 36, 71, 0, 0] : [1, 1, 1, 1, 1, 1, 1, 1]);
    });
    expect(text).toBe('a9a9');
    expect(randomText(200)).toMatch(/^[a-z0-9]{200}$/);
  });
});
