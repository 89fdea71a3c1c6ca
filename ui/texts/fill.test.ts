import { describe, expect, it } from 'vitest';
import { en, zh } from '.';
import { fill } from './fill';

/** Every text of a table with its key path. */
function entries(table: object, prefix = ''): Array<[string, string]> {
  return Object.entries(table).flatMap(([name, value]) =>
    typeof value === 'object' && value !== null ? entries(value, `${prefix}${name}.`) : [[`${prefix}${name}`, String(value)]],
  );
}

const CHOICE = /\{[^{}|]*\|[^{}|]*\}/;

describe('a count in the texts', () => {
  it.each([
    [en.browse.deleted, { count: 1 }, '1 object deleted'],
    [en.browse.deleted, { count: 2 }, '2 objects deleted'],
    [en.browse.deleted, { count: 0 }, '0 objects deleted'],
    [en.browse.deleteFailed, { count: 1, key: 'b', error: 'AccessDenied' }, '1 object could not be deleted, such as b: AccessDenied'],
    [en.browse.downloadStarted, { count: 1 }, '1 file is downloading; see Transfer'],
    [en.browse.downloadStarted, { count: 3 }, '3 files are downloading; see Transfer'],
    [en.browse.downloadRefused, { count: 1 }, '1 file cannot be saved inside the chosen folder; see Transfer'],
    [en.browse.uploading, { count: 1, folder: 'a/' }, '1 file is uploading to a/'],
    [en.browse.uploading, { count: 12, folder: '/' }, '12 files are uploading to /'],
    [zh.browse.deleted, { count: 1 }, '已删除 1 个对象'],
    [zh.browse.deleted, { count: 2 }, '已删除 2 个对象'],
    [zh.browse.downloadStarted, { count: 1 }, '正在下载 1 个文件，请在“传输”中查看'],
    ['{key} stays {unknown}', { key: 'k' }, 'k stays {unknown}'],
  ])('%j with %j reads %j', (text, parts, expected) => {
    expect(fill(text, parts)).toBe(expected);
  });

  it('chooses only in English, and only in texts that carry the count', () => {
    const chosen = entries(en).filter(([, text]) => CHOICE.test(text));
    expect(chosen.length).toBeGreaterThan(0);
    for (const [key, text] of chosen) expect(text, key).toContain('{count}');
    expect(entries(zh).filter(([, text]) => CHOICE.test(text))).toEqual([]);
  });
});
