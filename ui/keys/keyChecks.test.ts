import { describe, expect, it } from 'vitest';
import type { Question } from '../frame/confirm';
import { createAppState } from '../state/appState';
import type { UploadItem } from '../state/types';
import { en, zh } from '../texts';
import { checkKeys, rowList, utf8Length } from './keyChecks';
import { keysAllowUpload } from '../queue/queue';

const item = (id: string, remoteFilename: string, remoteFilenamePrefix = ''): UploadItem => ({
  id,
  type: 'text',
  source: { fileContent: '' },
  remoteFilename,
  remoteFilenamePrefix,
});

describe('key checks', () => {
  it.each([
    ['1,024 ASCII bytes', 'a'.repeat(1024), []],
    ['1,025 ASCII bytes', 'a'.repeat(1025), ['tooLong']],
    ['341 CJK characters (1,023 bytes)', '中'.repeat(341), []],
    ['342 CJK characters (1,026 bytes)', '中'.repeat(342), ['tooLong']],
    ['256 emoji (1,024 bytes in 512 UTF-16 units)', '😀'.repeat(256), []],
    ['257 emoji', '😀'.repeat(257), ['tooLong']],
    ['empty', '', ['empty']],
    ['a leading slash', '/a.txt', ['leadingSlash']],
    ['a double slash', 'a//b.txt', ['doubleSlash']],
    ['a dot folder', 'a/./b.txt', ['dotSegment']],
    ['a parent folder', '../b.txt', ['dotSegment']],
    ['dots inside names are fine', 'a.b/..c/.d', []],
  ])('%s', (_name, key, problems) => {
    expect(checkKeys([item('x', key)]).byId.get('x') ?? []).toEqual(problems);
  });

  it.each([
    ['a name cleared under a prefix', 'uploads/2027', '', ['folderKey']],
    ['a name ending in "/"', '', 'photos/', ['folderKey']],
    ['a name of "/" alone', 'a', '/', ['folderKey', 'doubleSlash']],
    ['a prefix ending in "/" before a name', 'photos/', 'x.png', ['doubleSlash']],
  ])('%s: a key ending in "/" is refused, since it would be a folder and not a file', (_name, prefix, name, problems) => {
    const report = checkKeys([item('ok', 'a.txt'), item('x', name, prefix)]);
    expect(report.byId.get('x') ?? []).toEqual(problems);
    const refused = problems.includes('folderKey') ? [2] : [];
    expect(report.refused).toEqual(refused);
    expect(report.folderKeys).toEqual(refused);
  });

  it('counts UTF-8 bytes as the encoder does, lone surrogates included', () => {
    for (const text of ['', 'abc', 'é', '中文', '😀x', '\ud800', 'a\udc00b'])
      expect(utf8Length(text), JSON.stringify(text)).toBe(new TextEncoder().encode(text).length);
  });

  it('finds rows whose final keys meet, whichever of global and row path made them', () => {
    const report = checkKeys([
      item('1', 'b.txt', 'a'),
      item('2', 'a/b.txt'),
      item('3', 'b.txt', 'c'),
      item('4', '', 'x'),
      item('5', ''),
      item('6', ''),
    ]);
    expect(report.duplicates).toEqual([1, 2]);
    // "x/" would be a folder; two empty keys are refused, not duplicates.
    expect(report.refused).toEqual([4, 5, 6]);
    expect(report.folderKeys).toEqual([4]);
    expect(report.byId.get('1')).toEqual(['duplicate']);
    expect(report.byId.has('3')).toBe(false);
  });

  it('names at most five rows', () => {
    expect(rowList([1, 2, 3], (n) => `+${n}`)).toBe('1, 2, 3');
    expect(rowList([1, 2, 3, 4, 5, 6, 7], (n) => `and ${n} more`)).toBe('1, 2, 3, 4, 5 and 2 more');
  });
});

describe('whether the keys let the queue go', () => {
  function run(files: UploadItem[], answer = true) {
    const state = createAppState();
    const asked: Question[] = [];
    const allowed = keysAllowUpload(checkKeys(files), {
      state,
      texts: en,
      ask: async (q) => {
        asked.push(q);
        return answer;
      },
    });
    return { state, asked, allowed };
  }

  it('refuses empty and over-long keys, naming their rows, without asking', async () => {
    const { state, asked, allowed } = run([item('1', 'ok'), item('2', ''), item('3', 'x'.repeat(2000))]);
    expect(await allowed).toBe(false);
    expect(asked).toEqual([]);
    expect(state.alertMessage.value).toBe(
      'Rows 2, 3: a key can be neither empty nor over 1,024 bytes',
    );
  });

  it.each([
    ['en', en, [item('1', 'ok'), item('2', '', 'uploads/2027')], 'Rows 2: a key cannot end in "/" (a folder)'],
    ['zh', zh, [item('1', 'ok'), item('2', '', 'uploads/2027')], '第 2 行：键不能以 "/" 结尾（那是文件夹）'],
    [
      'en, both kinds',
      en,
      [item('1', ''), item('2', '', 'a'), item('3', 'b/'), item('4', 'x'.repeat(2000))],
      'Rows 1, 4: a key can be neither empty nor over 1,024 bytes\nRows 2, 3: a key cannot end in "/" (a folder)',
    ],
  ])('refuses keys ending in "/", naming their rows in the language chosen (%s)', async (_lang, texts, files, alert) => {
    const state = createAppState();
    const asked: Question[] = [];
    const allowed = await keysAllowUpload(checkKeys(files), { state, texts, ask: async (q) => (asked.push(q), true) });
    expect(allowed).toBe(false);
    expect(asked).toEqual([]);
    expect(state.alertMessage.value).toBe(alert);
  });

  it.each([true, false])('asks about shared keys and follows the answer (%s)', async (answer) => {
    const { asked, allowed } = run([item('1', 'a'), item('2', 'a'), item('3', '/warned')], answer);
    expect(await allowed).toBe(answer);
    expect(asked).toEqual([
      {
        text: 'Rows 1, 2 share their key with another row, so the later upload would replace the earlier. Upload anyway?',
        yes: 'Upload anyway',
        no: 'Cancel',
      },
    ]);
  });

  it('lets warnings through without a word', async () => {
    const { state, asked, allowed } = run([item('1', '/a//./b')]);
    expect(await allowed).toBe(true);
    expect(asked).toEqual([]);
    expect(state.alertMessage.value).toBe('');
  });
});
