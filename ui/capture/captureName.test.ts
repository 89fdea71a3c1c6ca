import { describe, expect, it } from 'vitest';
import { captureName } from './captureName';
import { DEFAULT_CAPTURE_TEMPLATE, captureSettings } from './captureSettings';

const at = new Date(2026, 0, 2, 3, 4, 5, 6);
const bytes = () => new TextEncoder().encode('abc');

describe('capture names', () => {
  it.each([
    [DEFAULT_CAPTURE_TEMPLATE, 'shots/2026-01-02_030405.png'],
    ['{year}/{name}-{millisecond}.{ext}', '2026/capture-006.png'],
    // md5("abc") = 900150983cd24fb0d6963f7d28e17f72
    ['s/{md5:8}.png', 's/90015098.png'],
    ['{uuid}.png', 'u-1.png'],
    // A template that does not read, or gives nothing, names by the default one.
    ['shots/{nope}.png', 'shots/2026-01-02_030405.png'],
    ['', 'shots/2026-01-02_030405.png'],
  ])('%j gives %j', (template, name) => {
    expect(captureName(template, at, bytes, () => 'u-1')).toBe(name);
  });

  it('reads settings saved before captures existed with the defaults', () => {
    expect(captureSettings({})).toEqual({
      shortcutEnabled: true,
      shortcut: 'Ctrl+Alt+S',
      nameTemplate: DEFAULT_CAPTURE_TEMPLATE,
      editBeforeUpload: false,
      copyFolder: '',
    });
  });
});
