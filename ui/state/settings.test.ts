import { afterEach, describe, expect, it, vi } from 'vitest';
import { flush, memoryDb } from '../testing/fakes';
import { createAppState, defaultSettings } from './appState';
import { loadSettings, startSettingsAutosave } from './settings';

afterEach(() => vi.restoreAllMocks());

describe('loading the settings', () => {
  it('keeps the defaults on a first start and then stores them as record 1', async () => {
    const state = createAppState();
    const { db, settings } = memoryDb();
    expect(await loadSettings(db, state)).toBe(true);
    expect(state.appSetting.value).toEqual(defaultSettings);
    startSettingsAutosave(db, state);
    await flush();
    expect(settings.record).toEqual({ id: 1, ...defaultSettings });
    expect(settings.record).not.toHaveProperty('defaultBucketId');
  });

  it.each([
    ['a full record', { id: 1, ...defaultSettings, sidebarCollapsed: true, locale: 'zh', defaultBucketId: 4, linkFormat: 'html' }, { ...defaultSettings, sidebarCollapsed: true, locale: 'zh', defaultBucketId: 4, linkFormat: 'html' }],
    // Records written before the link settings existed have none of them.
    ['a record lacking fields', { id: 1, locale: 'zh' }, { ...defaultSettings, locale: 'zh' }],
    ['a record from a newer program', { id: 1, locale: 'en', theme: 'dark' }, { ...defaultSettings, theme: 'dark' }],
  ])('merges %s over the defaults and writes the merged values first', async (_name, stored, merged) => {
    const state = createAppState();
    const { db, settings, calls } = memoryDb();
    settings.record = stored as never;
    await loadSettings(db, state);
    expect(state.appSetting.value).toEqual(merged);
    startSettingsAutosave(db, state);
    await flush();
    expect(calls).toEqual(['settings.get', 'settings.put']);
    expect(settings.record).toEqual({ id: 1, ...merged });
  });

  it('leaves everything as it is when the read fails', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const state = createAppState();
    const { db } = memoryDb();
    db.settings.get = () => Promise.reject('the store is closed');
    expect(await loadSettings(db, state)).toBe(false);
    expect(state.appSetting.value).toEqual(defaultSettings);
  });
});

describe('the autosave', () => {
  it('writes the whole record on every change, each write as the state stood', async () => {
    const state = createAppState();
    const { db } = memoryDb();
    const written: unknown[] = [];
    db.settings.put = async (record) => void written.push(record);
    const stop = startSettingsAutosave(db, state);
    state.updateSettings({ sidebarCollapsed: true });
    state.updateSettings({ locale: 'zh' });
    state.updateSettings({ defaultBucketId: 2 });
    state.updateSettings({ defaultBucketId: undefined });
    expect(written).toEqual([
      { id: 1, ...defaultSettings },
      { id: 1, ...defaultSettings, sidebarCollapsed: true },
      { id: 1, ...defaultSettings, sidebarCollapsed: true, locale: 'zh' },
      { id: 1, ...defaultSettings, sidebarCollapsed: true, locale: 'zh', defaultBucketId: 2 },
      { id: 1, ...defaultSettings, sidebarCollapsed: true, locale: 'zh', defaultBucketId: undefined },
    ]);
    // Absent on the wire: the store gets no defaultBucketId at all.
    expect(JSON.parse(JSON.stringify(written[4]))).not.toHaveProperty('defaultBucketId');
    stop();
    state.updateSettings({ locale: 'en' });
    expect(written).toHaveLength(5);
  });

  it('reports a failed write only to the log and keeps the state', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    const state = createAppState();
    const { db } = memoryDb();
    db.settings.put = () => Promise.reject('disk full');
    startSettingsAutosave(db, state);
    state.updateSettings({ locale: 'zh' });
    await flush();
    expect(state.appSetting.value.locale).toBe('zh');
    expect(logged).toHaveBeenCalledTimes(2);
  });
});
