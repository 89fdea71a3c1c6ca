import { afterEach, describe, expect, it, vi } from 'vitest';
import { createAppState } from '../state/appState';
import { en, zh } from '../texts';
import { copyLink } from './copy';

afterEach(() => vi.restoreAllMocks());

describe('copying a link', () => {
  it.each([
    ['en', 'taken', en.fileUploader.uploadStatus.copySuccess],
    ['en', 'refused', en.fileUploader.uploadStatus.copyFailed],
    ['zh', 'taken', zh.fileUploader.uploadStatus.copySuccess],
    ['zh', 'refused', zh.fileUploader.uploadStatus.copyFailed],
  ])('in %s, a clipboard that %s it says so', async (locale, outcome, alert) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const state = createAppState();
    state.updateSettings({ locale });
    const written: string[] = [];
    const writeText = async (text: string) => {
      written.push(text);
      if (outcome === 'refused') throw new Error('no clipboard');
    };
    await copyLink('https://cdn.example/a b/c.txt', writeText, state);
    expect(written).toEqual(['https://cdn.example/a b/c.txt']);
    expect(state.alertMessage.value).toBe(alert);
  });
});
