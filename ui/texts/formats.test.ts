import { describe, expect, it } from 'vitest';
import { dateText } from '../browse/format';
import { localTime } from '../transfer/format';
import { formatMB, MIB, sizeText } from './formats';

const GIB = 1024 * MIB;

describe('a size, as every screen but the progress line writes it', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.00 KB'],
    [1536, '1.50 KB'],
    [1843, '1.80 KB'], // beside 2.77 KB, both with two decimals
    [2836, '2.77 KB'],
    [45_500, '44.43 KB'],
    [131_072, '128.00 KB'],
    [MIB - 1, '1.00 MB'], // 1023.999 KB would read 1024.00 KB
    [1152, '1.13 KB'], // 1.125 exactly: an exact half goes up
    [200 * MIB, '200.00 MB'],
    [3.25 * GIB, '3.25 GB'],
    [5 * 1024 * GIB, '5.00 TB'],
    [2000 * 1024 * GIB, '2000.00 TB'],
    [-1, '0 B'],
    [Number.NaN, '0 B'],
  ])('%d bytes read %s', (bytes, text) => {
    expect(sizeText(bytes)).toBe(text);
  });

  it('reads MB as the progress line does, with a unit', () => {
    for (const bytes of [MIB, 1.23 * MIB, 200 * MIB, 999.99 * MIB]) expect(sizeText(bytes)).toBe(`${formatMB(bytes)} MB`);
  });
});

describe('a moment', () => {
  const when = Date.parse('2027-01-04T22:32:05.000Z');
  it.each([
    ['ISO text', '2027-01-04T22:32:05.000Z'],
    ['seconds', when / 1000],
    ['milliseconds', when],
  ])('reads the same on Browse (from %s) as on Transfer: the system\'s regional format, whatever the language', (_, lastModified) => {
    expect(dateText(lastModified)).toBe(localTime(when / 1000));
    expect(localTime(when / 1000)).toBe(new Date(when).toLocaleString());
  });
});
