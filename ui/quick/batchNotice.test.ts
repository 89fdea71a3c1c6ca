import { describe, expect, it } from 'vitest';
import { en, zh } from '../texts';
import { batchNotice } from './batchNotice';

describe('the notice of a finished press', () => {
  it.each([
    [{ total: 3, uploaded: 3, copied: 3 }, en, '3 uploaded, links copied'],
    [{ total: 3, uploaded: 3, copied: 0 }, en, '3 uploaded'],
    [{ total: 5, uploaded: 3, copied: 3 }, en, '2 of 5 failed'],
    [{ total: 1, uploaded: 0, copied: 0 }, en, '1 of 1 failed'],
    [{ total: 3, uploaded: 3, copied: 3 }, zh, '已上传 3 个，链接已复制'],
    [{ total: 5, uploaded: 3, copied: 3 }, zh, '5 个中有 2 个失败'],
  ])('%j reads %j', (counts, texts, body) => {
    expect(batchNotice(counts, texts)).toEqual({ title: 'Skiff', body });
  });
});
