// The command line writes links in C++; both sides are checked against the same cases.
import { describe, expect, it } from 'vitest';
import cases from '../../tests/fixtures/link-cases.json';
import { encodeObjectKey } from './encodeKey';
import { formatLink, isLinkFormat } from './formats';
import { normalisePublicUrl } from '../state/publicUrl';

describe('links agree with the cases shared with the command line', () => {
  it.each(cases.publicUrls)('public URL %j → %j', (stored, normal) => {
    const checked = normalisePublicUrl(stored);
    expect(checked.ok ? checked.value : '').toBe(normal);
  });

  it.each(cases.objectKeys)('key %j → %j', (key, encoded) => {
    expect(encodeObjectKey(key)).toBe(encoded);
  });

  it.each(cases.formats)('%s of %j', (format, key, template, text) => {
    expect(isLinkFormat(format)).toBe(true);
    if (isLinkFormat(format)) expect(formatLink(format, cases.formatUrl, key, template)).toBe(text);
  });
});
