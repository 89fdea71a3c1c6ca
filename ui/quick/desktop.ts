// The shell's `desktop` object: tray icon, global shortcut and notifications.
// The pages configure it from the settings and texts, again on every change,
// and keep its answer (whether there is a tray, what became of the shortcut)
// for the Settings screen. Its events start quick uploads (also of files the
// shell was given to open or handed by a later start), open the Transfer
// screen from a notification and record the one-off tray notice.
import { effect, signal } from '@preact/signals';
import type { Bridge } from '../bridge/bridge';
import type { AppState } from '../state/appState';
import { textsFor } from '../texts';
import { captureSettings } from '../capture/captureSettings';
import type { QuickSource } from './quickUpload';
import type { RecentLink } from './recentLinks';

export type ShortcutState = 'registered' | 'off' | 'unavailable' | 'taken' | 'invalid';

export interface DesktopStatus {
  tray: boolean;
  shortcut: ShortcutState;
  /** The capture shortcut's own answer (absent from shells without capture). */
  captureShortcut?: ShortcutState;
  /** Captures go through the desktop's own picker (Wayland). */
  capturePortal?: boolean;
}

export interface DesktopService {
  configure(args: object): Promise<DesktopStatus>;
  notify(notice: { title: string; body: string }): Promise<boolean>;
  recentLinks(links: RecentLink[]): Promise<void>;
  capture(mode: 'region' | 'screen'): Promise<void>;
  /** The key a capture taken at `at` goes under: `key`, or "-2", "-3", … when another capture claimed it moments before. */
  claimCaptureKey(key: string, at: Date): Promise<string>;
}

export function desktopService(call: Bridge['invoke']): DesktopService {
  return {
    configure: (args) => call<DesktopStatus>('configure', args),
    notify: (notice) => call<boolean>('notify', notice),
    recentLinks: (links) => call<null>('recentLinks', { links }).then(() => undefined),
    capture: (mode) => call<null>('capture', { mode }).then(() => undefined),
    claimCaptureKey: (key, at) => call<string>('claimCaptureKey', { key, at: at.getTime() }),
  };
}

/** The shell's last answer; null until it gave one (or outside the program). */
export const desktopStatus = signal<DesktopStatus | null>(null);

/** What `configure` is sent for the settings and language in force. */
export function configureArgs(state: AppState) {
  const settings = state.appSetting.value;
  const texts = textsFor(settings.locale);
  const t = texts.quick;
  const capture = captureSettings(settings);
  return {
    keepInTray: settings.keepInTray !== false,
    trayNoticeShown: settings.trayNoticeShown === true,
    shortcutEnabled: settings.quickShortcutEnabled !== false,
    shortcut: typeof settings.quickShortcut === 'string' ? settings.quickShortcut : 'Ctrl+Alt+U',
    captureShortcutEnabled: capture.shortcutEnabled,
    captureShortcut: capture.shortcut,
    captureEdit: capture.editBeforeUpload,
    captureCopyFolder: capture.copyFolder,
    notifications: settings.notifyBatches !== false,
    locale: settings.locale,
    texts: { ...t.tray, ...texts.capture.tray, keptInTray: t.keptInTray, markup: texts.markup },
  };
}

export interface DesktopDeps {
  state: AppState;
  /** Said where the window may be hidden (a notification), besides the alert. */
  notify?: (body: string) => void;
  listen: Bridge['listen'];
  service: DesktopService;
  quick: { run(from: QuickSource): Promise<unknown> };
  navigate: (route: string) => void;
}

type QuickPayload = { from?: unknown; paths?: unknown; image?: unknown; copyError?: unknown };

/** The source a "quick-upload" event names; null for paths or a capture that are none. */
function quickSource(payload: QuickPayload | null | undefined): QuickSource | null {
  if (payload?.from === 'files') return 'files';
  if (payload?.from === 'capture') return typeof payload.image === 'string' && payload.image !== '' ? { capture: payload.image } : null;
  if (payload?.from !== 'paths') return 'clipboard';
  const paths = Array.isArray(payload.paths) ? payload.paths.filter((p): p is string => typeof p === 'string' && p !== '') : [];
  return paths.length > 0 ? { paths } : null;
}

/** Configures the shell now and on every change of the settings, and answers its events; returns its stop. */
export function startDesktop({ state, listen, service, quick, navigate, notify }: DesktopDeps): () => void {
  const tell = (text: string) => {
    state.showAlert(text);
    notify?.(text);
  };
  let asked = 0;
  const stopConfigure = effect(() => {
    const args = configureArgs(state);
    const call = ++asked;
    service.configure(args).then(
      (status) => {
        // An older answer arriving late must not replace a newer one.
        if (call !== asked) return;
        // Keys another program holds are said at once, not only in Settings.
        if (status.shortcut === 'taken' && desktopStatus.peek()?.shortcut !== 'taken')
          state.showAlert(textsFor(args.locale).quick.settings.taken.replace('{keys}', args.shortcut));
        desktopStatus.value = status;
      },
      (err: unknown) => console.error('skiff: the desktop could not be configured', err),
    );
  });
  const stops = [
    stopConfigure,
    listen<QuickPayload>('quick-upload', (payload) => {
      // The capture goes up all the same; the user hears why its copy is missing.
      if (payload?.from === 'capture' && typeof payload.copyError === 'string')
        tell(textsFor(state.appSetting.peek().locale).capture.copyFailed.replace('{reason}', payload.copyError));
      const source = quickSource(payload);
      if (source) void quick.run(source);
    }),
    listen<{ reason?: unknown }>('capture-failed', (payload) =>
      tell(textsFor(state.appSetting.peek().locale).capture.failed.replace('{reason}', String(payload?.reason ?? ''))),
    ),
    listen('show-transfer', () => navigate('/transfer')),
    listen('tray-notice-shown', () => state.updateSettings({ trayNoticeShown: true })),
  ];
  return () => stops.forEach((stop) => stop());
}
