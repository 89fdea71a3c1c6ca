// Quick upload, the tray's recent links and notifications on the program's
// real bridge, intake and Upload press.
import { listen } from '../bridge';
import type { Bridge } from '../bridge/bridge';
import { navigate } from './router';
import { pressEnds } from '../frame/pressEnds';
import { type SentUploads, type UploadPress, sentUploads } from '../frame/sent';
import type { UploadItem } from '../state/types';
import { presign } from '../links/native';
import { appState } from '../state/appState';
import { db } from '../state/store';
import { currentTexts } from '../texts';
import { intake } from './appIntake';
import { appSubmitDeps } from './appSubmit';
import { checkKeys } from '../keys/keyChecks';
import { objectBridge } from '../bridge/shellObjects';
import { keysAllowUpload, submitUpload } from '../queue/queue';
import { confirm } from '../frame/confirm';
import { batchNotice } from '../quick/batchNotice';
import { desktopService, startDesktop } from '../quick/desktop';
import { createQuickUpload } from '../quick/quickUpload';
import { createRecentLinks } from '../quick/recentLinks';

let desktopBridge: Bridge | null = null;
// Opened on first use, like the Upload screen's native objects.
const service = desktopService((operation, args) => (desktopBridge ??= objectBridge('desktop')).invoke(operation, args));

const notify = (notice: { title: string; body: string }) =>
  void service.notify(notice).catch((err: unknown) => console.error('skiff: no notification', err));

/** A press a quick upload sent, and its end. */
export interface SentPress {
  press: UploadPress;
  ended: Promise<UploadPress>;
}

/** The Upload press of a quick upload, watched for its end from the moment it is recorded. */
async function submitWatched(items: readonly UploadItem[]): Promise<SentPress | false> {
  let sent = null as SentPress | null;
  const watched: SentUploads = {
    ...sentUploads,
    add(bucket, list) {
      const press = sentUploads.add(bucket, list);
      sent = { press, ended: pressEnds.watch(press) };
      return press;
    },
    drop(press) {
      pressEnds.forget(press);
      sentUploads.drop(press);
    },
  };
  // The window may be hidden: the press stays where it is instead of opening the Transfer screen.
  const ok = await submitUpload(appSubmitDeps({ items, navigate: () => {}, sent: watched }));
  return ok && sent !== null ? sent : false;
}

export const quickUpload = createQuickUpload({
  state: appState,
  intake,
  buckets: () => db.buckets.list(),
  keysAllow: (items) =>
    keysAllowUpload(checkKeys(items), { state: appState, texts: currentTexts(), ask: (question) => confirm(appState, question) }),
  submit: submitWatched,
  tell: (body) => notify({ title: 'Skiff', body }),
  claimCaptureKey: (key, at) =>
    service.claimCaptureKey(key, at).catch((err: unknown) => {
      console.error('skiff: the capture key was not claimed', err);
      return key;
    }),
});

const recent = createRecentLinks({ state: appState, presign }, (links) =>
  void service.recentLinks(links).catch((err: unknown) => console.error('skiff: the tray links were not updated', err)),
);

/** The end of a press, once its links were copied (`copied` of them). */
export function pressEnded(press: UploadPress, copied: number): void {
  recent.add(press);
  notify(batchNotice({ total: press.keys.size, uploaded: press.succeeded.size, copied }, currentTexts()));
}

/** Starts a capture; its picture comes back as a quick upload. */
export function startCapture(mode: 'region' | 'screen' = 'region'): void {
  void service.capture(mode).catch((err: unknown) => console.error('skiff: the capture could not start', err));
}

/** A frame duty: the desktop configured and listened to for the life of the window. */
export function startAppDesktop(): () => void {
  const stopRecent = recent.start();
  // Enough records to find five that went up among failed and cancelled ones.
  Promise.all([db.history.page(0, 50), db.buckets.list()]).then(
    ([history, buckets]) => recent.seed(history, buckets),
    (err: unknown) => console.error('skiff: the tray links could not be read from the history', err),
  );
  const stopDesktop = startDesktop({
    state: appState,
    listen,
    service,
    quick: quickUpload,
    navigate: (route) => navigate(route),
    notify: (body) => notify({ title: 'Skiff', body }),
  });
  return () => {
    stopRecent();
    stopDesktop();
  };
}

