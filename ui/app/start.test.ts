import { afterEach, describe, expect, it, vi } from 'vitest';
import { createAppState, defaultSettings } from '../state/appState';
import { fakeEvents, flush, memoryDb } from '../testing/fakes';
import { startFrame } from './start';

afterEach(() => vi.restoreAllMocks());

describe('starting the frame', () => {
  it('reads the settings before it subscribes or writes anything', async () => {
    const state = createAppState();
    const events = fakeEvents();
    const { db, settings, calls } = memoryDb();
    settings.record = { id: 1, ...defaultSettings, sidebarCollapsed: true, locale: 'zh' };
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    const read = db.settings.get;
    db.settings.get = async () => {
      await gate;
      return read();
    };
    const order: string[] = [];
    const started = startFrame({ listen: events.listen, db, state, duties: [() => (order.push('intake'), () => {})] });

    await flush();
    expect(events.subscribed).toEqual([]);
    expect(calls).toEqual([]);
    release();
    await started;

    expect(events.subscribed).toEqual(['drag-enter', 'upload-progress']);
    expect(order).toEqual(['intake']);
    expect(state.appSetting.value).toEqual({ ...defaultSettings, sidebarCollapsed: true, locale: 'zh' });
    await flush();
    expect(calls).toEqual(['settings.get', 'settings.put']);
    expect(settings.record).toEqual({ id: 1, ...defaultSettings, sidebarCollapsed: true, locale: 'zh' });
  });

  it('completes the record read with what this version needs before its first save', async () => {
    const state = createAppState();
    const events = fakeEvents();
    const { db, settings, calls } = memoryDb();
    settings.record = { id: 1, ...defaultSettings, locale: 'zh' };
    await startFrame({ listen: events.listen, db, state, complete: (s) => s.updateSettings({ uploadServerToken: 'made' }) });
    await flush();
    // One save, already complete: no record without it is ever written.
    expect(calls).toEqual(['settings.get', 'settings.put']);
    expect(settings.record).toEqual({ id: 1, ...defaultSettings, locale: 'zh', uploadServerToken: 'made' });
  });

  it('applies a burst of reports in their order with one update of the progress map', async () => {
    const state = createAppState();
    const events = fakeEvents();
    const { db, history } = memoryDb();
    await startFrame({ listen: events.listen, db, state });
    const updates: string[][] = [];
    const unsubscribe = state.progress.subscribe((map) => updates.push([...map.keys()]));
    const running = (fileId: string, bytes: number) => ({
      fileId, filename: fileId, url: 'u', timestamp: 1,
      status: { uploading: { progress: bytes / 10, bytesUploaded: bytes, totalBytes: 10, speed: null } },
    });
    events.emit('upload-progress', running('a', 0));
    events.emit('upload-progress', running('b', 0));
    events.emit('upload-progress', running('a', 5));
    events.emit('upload-progress', { fileId: 'b', filename: 'b', url: 'u', status: 'success', timestamp: 2 });
    await flush();
    unsubscribe();
    // The subscription's first call is the map as it was; then exactly one update.
    expect(updates).toEqual([[], ['a']]);
    expect(state.progress.value.get('a')?.status).toEqual(running('a', 5).status);
    expect(history.has('b')).toBe(true);
  });

  it('routes upload-progress into the map and the history, and stops everything on request', async () => {
    const state = createAppState();
    const events = fakeEvents();
    const { db, history } = memoryDb();
    const stop = await startFrame({ listen: events.listen, db, state });
    events.emit('upload-progress', { fileId: 'a', filename: 'a', url: 'u', status: 'success', timestamp: 1 });
    await flush();
    expect(history.has('a')).toBe(true);
    stop();
    expect(events.count('upload-progress')).toBe(0);
    expect(events.count('drag-enter')).toBe(0);
  });

  it('never writes the settings after a failed read, yet still listens', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const state = createAppState();
    const events = fakeEvents();
    const { db, calls } = memoryDb();
    db.settings.get = () => Promise.reject('the local database cannot be opened');
    await startFrame({ listen: events.listen, db, state });
    state.updateSettings({ locale: 'zh' });
    await flush();
    expect(calls).not.toContain('settings.put');
    expect(events.subscribed).toEqual(['drag-enter', 'upload-progress']);
  });
});
