import { describe, expect, it } from 'vitest';
import { en, zh } from '../texts';
import type { UploadProgress } from '../state/types';
import { animationText, savedText } from './saved';

const record = (savedBytes?: number): UploadProgress => ({
  fileId: 'a',
  filename: 'a.webp',
  url: '',
  status: 'success',
  timestamp: 0,
  ...(savedBytes === undefined ? {} : { savedBytes }),
});

describe('savedText', () => {
  it.each<[number | undefined, string]>([
    [undefined, ''],
    [0, ''],
    [-5_000, ''],
    [Number.NaN, ''],
    [900, 'saved 900 B'],
    [1024, 'saved 1.00 KB'],
    [45_500, 'saved 44.43 KB'],
    [1_258_291, 'saved 1.20 MB'],
  ])('%s bytes read %j', (bytes, expected) => {
    expect(savedText(record(bytes), en)).toBe(expected);
  });

  it('speaks the table in use', () => {
    expect(savedText(record(1_258_291), zh)).toBe('节省 1.20 MB');
  });
});

describe('animationText', () => {
  const animation = (animationNotApplied?: string[]): UploadProgress => ({ ...record(), ...(animationNotApplied ? { animationNotApplied } : {}) });
  it.each<[string[] | undefined, string, string]>([
    [undefined, '', ''],
    [[], '', ''],
    [['scale'], 'animation kept: scaling not applied', '保留动画：未应用缩小'],
    [['scale', 'webp', 'watermark'], 'animation kept: scaling, WebP, watermark not applied', '保留动画：未应用缩小、WebP、水印'],
    [['stripMetadata', 'compress', 'later'], 'animation kept: metadata removal, compression not applied', '保留动画：未应用移除元数据、压缩'],
  ])('%j reads %j and %j', (options, english, chinese) => {
    expect(animationText(animation(options), en)).toBe(english);
    expect(animationText(animation(options), zh)).toBe(chinese);
  });
});
