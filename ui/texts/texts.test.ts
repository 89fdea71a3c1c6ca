import { describe, expect, it } from 'vitest';
import { createAppState } from '../state/appState';
import { R2_API_TOKENS_PAGE, R2_STORAGE_DOMAIN } from '../state/r2';
import { currentTexts, en, engineText, engineTextIn, zh } from '.';
import table from './engine.json';
import { engineEntry, isPrefixText } from './engineTexts';

/** Every key path of a table with its text. */
function entries(table: object, prefix = ''): Array<[string, unknown]> {
  return Object.entries(table).flatMap(([name, value]) =>
    value !== null && typeof value === 'object' ? entries(value, `${prefix}${name}.`) : [[`${prefix}${name}`, value]],
  );
}

describe('currentTexts', () => {
  it.each([
    ['en', en],
    ['zh', zh],
    ['EN', zh],
    ['en-US', zh],
    ['fr', zh],
    ['', zh],
  ])('locale %j shows the %s table', (locale, table) => {
    const state = createAppState();
    state.updateSettings({ locale });
    expect(currentTexts(state)).toBe(table);
  });

  it('follows a change of locale at once', () => {
    const state = createAppState();
    expect(currentTexts(state).common.setting).toBe('Setting');
    state.updateSettings({ locale: 'zh' });
    expect(currentTexts(state).common.setting).toBe('设置');
  });
});

describe('the tables', () => {
  it('have the same keys, each with a text', () => {
    const enKeys = entries(en).map(([k]) => k);
    expect(entries(zh).map(([k]) => k)).toEqual(enKeys);
    expect(enKeys).toHaveLength(459);
    for (const [key, text] of [...entries(en), ...entries(zh)]) {
      expect(typeof text, key).toBe('string');
      expect((text as string).length, key).toBeGreaterThan(0);
    }
  });

  it.each([
    ['fileUploader.uploadStatus.copySuccess', 'Copy Success', '复制成功'],
    ['fileUploader.uploadStatus.uploadFailed', 'Upload Failed:', '上传失败：'],
    ['fileUploader.selectNewText', 'New Text', '选择新建文本'],
    ['addBucket.labels.accountId', 'Account ID', 'Account ID'],
    ['settings.bucketDetails.accountId', 'Account ID', '账户 ID'],
    ['fileUploader.uploadStatus.speed', 'MB/s', 'MB/s'],
    ['fileDrag.releaseToConfirm', 'Release to confirm', '松手即可确认'],
    ['transfer.tabs.inProgress', 'In Progress', '传输中'],
    ['settings.secretMissing', 'Secret Key must be entered again', '需要重新输入 Secret Key'],
    ['transfer.interrupted.label', 'Interrupted', '已中断'],
    ['transfer.interrupted.resume', 'Resume', '继续'],
    ['transfer.interrupted.discard', 'Discard', '放弃'],
    ['transfer.interrupted.startOver', 'Start over', '重新上传'],
    ['browse.replace', 'Replace', '替换'],
    ['browse.keepBoth', 'Keep both', '都保留'],
    ['browse.skip', 'Skip', '跳过'],
    ['browse.forOthers', 'Do this for the other {count} files', '对其余 {count} 个文件也这样做'],
  ])('%s reads %j and %j', (key, english, chinese) => {
    expect(Object.fromEntries(entries(en))[key]).toBe(english);
    expect(Object.fromEntries(entries(zh))[key]).toBe(chinese);
  });
});

describe('the guide', () => {
  it.each([
    ['en', en.addBucket.use, ['# Cloudflare R2 Configuration Guide', '## Connection Setup', '## Verification and Save']],
    ['zh', zh.addBucket.use, ['# Cloudflare R2 配置指南', '## 连接设置', '## 验证与保存']],
  ])('%s has its headings, the URL form in a code block, the token page as plain text', (_lang, guide, headings) => {
    const lines = guide.split('\n');
    for (const heading of headings) expect(lines).toContain(heading);
    expect(guide).toMatch(new RegExp('```\\n\\s*https://\\[accountId\\]' + R2_STORAGE_DOMAIN.replace(/\./g, '\\.') + '/\\[bucketName\\]\\n\\s*```'));
    expect(guide).toContain(R2_API_TOKENS_PAGE);
    expect(guide).not.toContain(`<${R2_API_TOKENS_PAGE}>`);
    expect(guide).not.toContain(`](${R2_API_TOKENS_PAGE})`);
    for (const name of ['"Access Key"', '"Secret Key"', '"Check"', '"Save"', '`Bucket Name`', '`Account ID`'])
      expect(guide).toContain(name);
    // The public address field is named as the dialog labels it in that language.
    expect(guide).toContain(`"${(guide === en.addBucket.use ? en : zh).addBucket.labels.customDomain}"`);
    // Three numbered steps, then two.
    expect(lines.filter((l) => /^\d\. /.test(l)).map((l) => l[0])).toEqual(['1', '2', '3', '1', '2']);
  });
});

// The engine's fixed texts, gathered from its sources (not its tests, not the
// argument texts of contract/, which only a faulty caller ever sees): a literal
// handed to std::unexpected, the text of an error kind ("case …: return "…"",
// a phrase: the kinds' own names, which r2_check answers with, are not texts),
// and a named constant that some std::unexpected takes.
const NEVER_SHOWN = new Set([
  'stopped', // a stopped item reports "cancelled" instead
]);

// Every source of the engine, read as text when the test is built.
const ENGINE_SOURCES: Record<string, string> = import.meta.glob(['../../engine/**/*.{cpp,hpp,inc}', '!../../engine/tests/**', '!../../engine/contract/**'], {
  query: '?raw',
  import: 'default',
  eager: true,
});

function engineFixedTexts(): Set<string> {
  const sources = Object.values(ENGINE_SOURCES);
  const literal = String.raw`"((?:[^"\\]|\\.)*)"`;
  const direct = new RegExp(String.raw`std::unexpected\(\s*(?:std::string\(\s*)?` + literal, 'g');
  const kinds = new RegExp(String.raw`case [\w:]+:\s*return\s*` + literal, 'g');
  const named = new RegExp(String.raw`\b(k[A-Z]\w*)\s*=\s*` + literal, 'g');
  const texts = new Set<string>();
  const constants = new Map<string, string>();
  for (const source of sources) {
    for (const [, text] of source.matchAll(direct)) texts.add(text);
    for (const [, text] of source.matchAll(kinds)) if (text.includes(' ')) texts.add(text);
    for (const [, name, text] of source.matchAll(named)) constants.set(name, text);
  }
  for (const source of sources)
    for (const [, argument] of source.matchAll(/std::unexpected\(([^;]*)/g))
      for (const [name] of argument.matchAll(/\bk[A-Z]\w*/g)) if (constants.has(name)) texts.add(constants.get(name)!);
  for (const text of NEVER_SHOWN) texts.delete(text);
  return texts;
}

describe("the engine's fixed texts", () => {
  const fixed = engineFixedTexts();

  it('are found in the engine sources', () => {
    expect(Object.keys(ENGINE_SOURCES)).toContain('../../engine/s3/error.cpp');
    expect(Object.keys(ENGINE_SOURCES).some((file) => file.includes('/tests/') || file.includes('/contract/'))).toBe(false);
    for (const text of ['service error', '无法获取文件元数据：', '不是普通文件', '图片数据无法解码：不是有效的 Base64 文本',
      'the object key is longer than 1,024 bytes', 'the file has changed since the upload was interrupted'])
      expect(fixed, text).toContain(text);
    expect(fixed).not.toContain('stopped');
  });

  it('each have an English and a Chinese text in the table', () => {
    const missing = [...fixed].filter((text) => engineEntry(text) === null);
    expect(missing, 'add these to ui/texts/engine.json').toEqual([]);
    for (const [text, entry] of Object.entries(table as Record<string, { en?: unknown; zh?: unknown }>)) {
      expect(Object.keys(entry).sort(), text).toEqual(['en', 'zh']);
      for (const shown of [entry.en, entry.zh]) {
        expect(typeof shown === 'string' && shown.trim() !== '', text).toBe(true);
        // A text that a description follows keeps its colon in each language.
        if (isPrefixText(text)) expect(isPrefixText(shown as string), text).toBe(true);
      }
    }
  });

  it.each([
    ['service error', 'service error', '服务返回错误'],
    ['不是普通文件', 'Not a regular file', '不是普通文件'],
    // The system's description that follows a text is kept.
    ['无法获取文件元数据：No such file or directory (os error 2)', "Cannot read the file's details: No such file or directory (os error 2)",
      '无法获取文件元数据：No such file or directory (os error 2)'],
    // The fuller text wins over the one it starts with.
    ['无法读取文件：stream did not contain valid UTF-8', 'Cannot read the file: it is not UTF-8 text', '无法读取文件：不是 UTF-8 文本'],
    ['无法读取文件：Permission denied (os error 13)', 'Cannot read the file: Permission denied (os error 13)', '无法读取文件：Permission denied (os error 13)'],
    // A text the table does not know is shown as it is.
    ['No such file or directory (os error 2)', 'No such file or directory (os error 2)', 'No such file or directory (os error 2)'],
    ['', '', ''],
    ['service errors', 'service errors', 'service errors'],
    ['toString', 'toString', 'toString'],
  ])('%j reads %j and %j', (message, english, chinese) => {
    expect(engineTextIn('en', message)).toBe(english);
    expect(engineTextIn('zh', message)).toBe(chinese);
    expect(engineText(en, message)).toBe(english);
    expect(engineText(zh, message)).toBe(chinese);
  });
});
