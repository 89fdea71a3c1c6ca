import { describe, expect, it } from 'vitest';
import { en, zh } from '../texts';
import type { UploadProgress } from '../state/types';
import { savedText } from './saved';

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
    [1024, 'saved 1.0 KB'],
    [45_500, 'saved 44.4 KB'],
    [1_258_291, 'saved 1.2 MB'],
  ])('%s bytes read %j', (bytes, expected) => {
    expect(savedText(record(bytes), en)).toBe(expected);
  });

  it('speaks the table in use', () => {
    expect(savedText(record(1_258_291), zh)).toBe('节省 1.2 MB');
  });
});
