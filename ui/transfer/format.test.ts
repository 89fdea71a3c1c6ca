import { describe, expect, it } from 'vitest';
import type { UploadProgress, UploadStatus, UploadingStatus } from '../state/types';
import { en, zh } from '../texts';
import { formatMB } from '../texts/formats';
import { barWidth, finishedText, localTime, progressLine, rowKind, wholePercent } from './format';

const MIB = 1_048_576;

describe('MB with two decimals, halves going up', () => {
  it.each([
    [0, '0.00'],
    [131_072, '0.13'], // 0.125 exactly
    [MIB / 400 - 1, '0.00'], // just under 0.0025
    [MIB / 200, '0.01'], // 0.005 exactly
    [MIB * 0.015, '0.02'], // exact half, would be 0.01 by binary rounding of 1.5
    [MIB * 1.005 - 1, '1.00'],
    [MIB * 1.005 + 1, '1.01'],
    [MIB * 2.5, '2.50'],
    [MIB * 0.995, '1.00'],
    [MIB * 1023.995, '1024.00'],
    [12 * MIB, '12.00'],
    [5 * 1024 ** 4 + 1, '5242880.00'], // 5 TiB
    [524_288.5, '0.50'], // a fractional speed
  ])('%d bytes → %s', (bytes, text) => {
    expect(formatMB(bytes)).toBe(text);
  });

  it('writes nothing odd for values a report should not carry', () => {
    for (const bad of [-1, Number.NaN, Number.POSITIVE_INFINITY]) expect(formatMB(bad)).toBe('0.00');
  });
});

describe('whole percent', () => {
  it.each([
    [0, 0],
    [0.999, 99],
    [0.29, 29], // 0.29 × 100 is 28.999… in binary
    [0.57, 57],
    [0.5, 50],
    [1, 100],
    [0.0099, 0],
  ])('%d → %d%%', (progress, percent) => {
    expect(wholePercent(progress)).toBe(percent);
  });
});

const running = (progress: number, bytesUploaded: number, totalBytes: number, speed: number | null): UploadingStatus => ({
  uploading: { progress, bytesUploaded, totalBytes, speed },
});

describe('progress line', () => {
  it.each([
    ['with a speed', running(0.45, 1.23 * MIB, 2.5 * MIB, 0.5 * MIB), '45% - 1.23MB / 2.50MB - 0.50MB/s'],
    ['speed 0', running(0.999, 999, 1000, 0), '99% - 0.00MB / 0.00MB'],
    ['speed null', running(0.5, 6 * MIB, 12 * MIB, null), '50% - 6.00MB / 12.00MB'],
    ['the first report', running(0, 0, 0, 0), '0% - 0.00MB / 0.00MB'],
    ['done', running(1, 131_072, 131_072, 131_072), '100% - 0.13MB / 0.13MB - 0.13MB/s'],
  ])('%s', (_, status, line) => {
    expect(progressLine(status, en)).toBe(line);
  });

  it('takes the speed unit from the texts', () => {
    expect(progressLine(running(0.1, 0, MIB, MIB), zh)).toBe(`10% - 0.00MB / 1.00MB - 1.00${zh.fileUploader.uploadStatus.speed}`);
  });

  it.each([
    [0.45, 45],
    [1.2, 100],
    [-0.1, 0],
    [Number.NaN, 0],
  ])('the bar fills %d to %d%%', (progress, width) => {
    expect(barWidth(running(progress, 0, 1, 0))).toBe(width);
  });
});

const record = (status: unknown): UploadProgress =>
  ({ fileId: 'f', filename: 'a/b.txt', url: 'https://cdn.example/a/b.txt', status, timestamp: 1_700_000_000 }) as UploadProgress;

describe('status forms', () => {
  it.each<[string, unknown, string, string]>([
    ['success', 'success', 'success', 'Upload Complete'],
    ['an error', { error: { message: 'No such file or directory (os error 2)', code: 'UPLOAD_ERROR' } }, 'error',
      'Upload Failed:No such file or directory (os error 2)'],
    ["an engine's fixed text", { error: { message: '不是普通文件', code: 'UPLOAD_ERROR' } }, 'error', 'Upload Failed:Not a regular file'],
    ['cancelled', 'cancelled', 'cancelled', 'Cancelled'],
    ['an unknown string', 'paused', 'waiting', 'Waiting...'],
    ['an unknown object', { queued: {} }, 'waiting', 'Waiting...'],
    ['null', null, 'waiting', 'Waiting...'],
  ])('%s', (_, status, kind, text) => {
    expect(rowKind(status)).toBe(kind);
    if (kind !== 'running') expect(finishedText(record(status), kind as Exclude<ReturnType<typeof rowKind>, 'running'>, en)).toBe(text);
  });

  it('knows the running form', () => {
    expect(rowKind(running(0, 0, 0, 0) as UploadStatus)).toBe('running');
  });

  it('shows the moment in local time whatever the language', () => {
    expect(localTime(1_700_000_000)).toBe(new Date(1_700_000_000_000).toLocaleString());
  });
});
