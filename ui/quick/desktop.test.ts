import { describe, expect, it, vi } from 'vitest';
import { createAppState } from '../state/appState';
import { fakeEvents, flush } from '../testing/fakes';
import { en, zh } from '../texts';
import { type DesktopStatus, desktopStatus, startDesktop } from './desktop';

function setUp() {
  const state = createAppState();
  const events = fakeEvents();
  const configured: Array<ReturnType<typeof JSON.parse>> = [];
  const answers: Array<(status: DesktopStatus) => void> = [];
  const service = {
    configure: vi.fn((args: object) => {
      configured.push(args);
      return new Promise<DesktopStatus>((resolve) => answers.push(resolve));
    }),
    notify: vi.fn(async () => true),
    recentLinks: vi.fn(async () => {}),
    capture: vi.fn(async () => {}),
    claimCaptureKey: vi.fn(async (key: string) => key),
  };
  const quick = { run: vi.fn(async () => {}) };
  const navigate = vi.fn();
  const notified: string[] = [];
  const stop = startDesktop({ state, listen: events.listen, service, quick, navigate, notify: (body) => void notified.push(body) });
  return { state, events, configured, answers, quick, navigate, notified, stop };
}

describe('the desktop', () => {
  it('is configured from the settings and texts at once, and again on each change', async () => {
    const { state, configured, stop } = setUp();
    expect(configured).toEqual([
      {
        keepInTray: true, trayNoticeShown: false, shortcutEnabled: true, shortcut: 'Ctrl+Alt+U', notifications: true, locale: 'en',
        captureShortcutEnabled: true, captureShortcut: 'Ctrl+Alt+S', captureEdit: false, captureCopyFolder: '',
        texts: { ...en.quick.tray, ...en.capture.tray, keptInTray: en.quick.keptInTray, markup: en.markup },
      },
    ]);
    state.updateSettings({ quickShortcut: 'Meta+F9', quickShortcutEnabled: false, keepInTray: false, notifyBatches: false, locale: 'zh' });
    expect(configured[1]).toMatchObject({ keepInTray: false, shortcutEnabled: false, shortcut: 'Meta+F9', notifications: false });
    expect(configured[1].texts.uploadClipboard).toBe(zh.quick.tray.uploadClipboard);
    expect(configured[1].texts.markup).toEqual(zh.markup);
    stop();
    state.updateSettings({ keepInTray: true });
    expect(configured).toHaveLength(2);
  });

  it('says at once, in an alert, when another program holds the keys; only when that is new', async () => {
    const { state, answers, stop } = setUp();
    desktopStatus.value = null;
    answers[0]({ tray: true, shortcut: 'taken' });
    await flush();
    expect(state.alertMessage.value).toBe('Another program already uses Ctrl+Alt+U; choose other keys');
    state.alertMessage.value = '';
    state.updateSettings({ notifyBatches: false });
    answers[1]({ tray: true, shortcut: 'taken' });
    await flush();
    expect(state.alertMessage.value).toBe('');
    stop();
  });

  it('keeps the newest answer even when an older one arrives after it', async () => {
    const { state, answers, stop } = setUp();
    state.updateSettings({ quickShortcut: 'Ctrl+Alt+K' });
    answers[1]({ tray: true, shortcut: 'taken' });
    answers[0]({ tray: true, shortcut: 'registered' });
    await flush();
    expect(desktopStatus.value).toEqual({ tray: true, shortcut: 'taken' });
    stop();
  });

  it('sends the capture settings, with their defaults where the record has none', () => {
    const { state, configured, stop } = setUp();
    state.updateSettings({ captureShortcut: 'Ctrl+Alt+P', captureShortcutEnabled: false, captureEditBeforeUpload: true, captureCopyFolder: '/home/a/shots' });
    expect(configured[1]).toMatchObject({ captureShortcutEnabled: false, captureShortcut: 'Ctrl+Alt+P', captureEdit: true, captureCopyFolder: '/home/a/shots' });
    stop();
  });

  it('uploads a capture; a capture that failed or lost its copy is said in an alert and a notification', () => {
    const { state, events, quick, notified, stop } = setUp();
    events.emit('quick-upload', { from: 'capture', image: 'iVBORw0KGgo' });
    events.emit('quick-upload', { from: 'capture', image: '' });
    expect(quick.run.mock.calls).toEqual([[{ capture: 'iVBORw0KGgo' }]]);
    events.emit('quick-upload', { from: 'capture', image: 'iVBORw0KGgo', copyError: '/x cannot be written' });
    expect(quick.run).toHaveBeenCalledTimes(2);
    expect(state.alertMessage.value).toBe('The capture was not kept in its folder: /x cannot be written');
    events.emit('capture-failed', { reason: 'no screen to capture' });
    expect(state.alertMessage.value).toBe('The screen could not be captured: no screen to capture');
    expect(notified).toEqual(['The capture was not kept in its folder: /x cannot be written', 'The screen could not be captured: no screen to capture']);
    stop();
  });

  it('answers the shell\'s events: quick uploads, a clicked notification, the tray notice', () => {
    const { state, events, quick, navigate, stop } = setUp();
    events.emit('quick-upload', { from: 'clipboard' });
    events.emit('quick-upload', { from: 'files' });
    events.emit('quick-upload', {});
    events.emit('quick-upload', { from: 'paths', paths: ['/home/a/one.png', 7, '', '/home/a/two'] });
    // Paths that are none start nothing, least of all the clipboard.
    events.emit('quick-upload', { from: 'paths', paths: [] });
    events.emit('quick-upload', { from: 'paths', paths: 'x' });
    expect(quick.run.mock.calls).toEqual([['clipboard'], ['files'], ['clipboard'], [{ paths: ['/home/a/one.png', '/home/a/two'] }]]);
    events.emit('show-transfer', {});
    expect(navigate).toHaveBeenCalledWith('/transfer');
    events.emit('tray-notice-shown', {});
    expect(state.appSetting.value.trayNoticeShown).toBe(true);
    stop();
    expect(['quick-upload', 'show-transfer', 'tray-notice-shown'].map(events.count)).toEqual([0, 0, 0]);
  });
});
