import { describe, expect, it, vi } from 'vitest';
import type { UploadItem } from '../state/types';
import { imageSource, loadPreview, previewForm } from './preview';
import { isPasteShortcut } from './shortcut';

describe('preview form', () => {
  it.each([
    ['image', 'iVBOR', 'image'],
    ['text', 'data:image/png;base64,iVBOR', 'text'], // a text item shows its text, whatever it says
    ['file', 'data:image/jpeg;base64,/9j/', 'image'],
    ['file', 'line one\nline two', 'text'],
    ['file', 'data:text/plain,hi', 'text'],
  ] as const)('a %s item with %j takes the %s form', (type, content, form) => {
    expect(previewForm({ type }, content)).toBe(form);
  });

  it('shows bare Base64 as a PNG picture', () => {
    expect(imageSource('iVBOR')).toBe('data:image/png;base64,iVBOR');
    expect(imageSource('data:image/gif;base64,R0lG')).toBe('data:image/gif;base64,R0lG');
  });

  it('asks the engine for files only', async () => {
    const invoke = vi.fn(async () => 'first lines') as never as <T>(c: string, a?: object) => Promise<T>;
    const file: UploadItem = { id: '1', type: 'file', source: { filePath: '/d/a.txt' }, remoteFilename: 'a.txt', remoteFilenamePrefix: '' };
    const text: UploadItem = { id: '2', type: 'text', source: { fileContent: 'body' }, remoteFilename: 't', remoteFilenamePrefix: '' };
    expect(await loadPreview(file, invoke)).toBe('first lines');
    expect(await loadPreview(text, invoke)).toBe('body');
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(invoke).toHaveBeenCalledWith('preview_file', { path: '/d/a.txt' });
  });
});

describe('paste shortcut', () => {
  it.each([
    ['v', { ctrlKey: true }, true],
    ['v', { metaKey: true }, true],
    ['V', { ctrlKey: true, shiftKey: true }, false],
    ['v', {}, false],
    ['c', { ctrlKey: true }, false],
  ] as const)('%j with %j starts an import: %s', (key, mods, expected) => {
    expect(isPasteShortcut({ key, ctrlKey: false, metaKey: false, target: null, ...mods })).toBe(expected);
  });
});
