import { describe, expect, it } from 'vitest';
import { createAppState } from '../state/appState';
import { R2_API_TOKENS_PAGE, R2_STORAGE_DOMAIN } from '../state/r2';
import { currentTexts, en, zh } from '.';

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
    expect(enKeys).toHaveLength(236);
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
