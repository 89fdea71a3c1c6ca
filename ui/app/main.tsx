// Entry of every page: opens the native bridge, mounts the frame and starts
// what it runs for the life of the window.
import { listenDownloads } from '../browse/downloads';
import { effect, signal } from '@preact/signals';
import { render } from 'preact';
import { listen } from '../bridge';
import { copyPressLinks } from '../links/autoCopy';
import { linkDeps } from '../links/native';
import { appState } from '../state/appState';
import { db } from '../state/store';
import { pressEnded, startAppDesktop } from '../quick/appDesktop';
import { intake } from '../upload/appIntake';
import { startAppServer } from '../server/appServer';
import { interrupted, startInterrupted } from '../transfer/appInterrupted';
import { startAppWatch } from '../watch/appWatch';
import { currentTexts, en } from '../texts';
import { App } from './App';
import { startAlertTimer } from './alert';
import { listenDragEnd } from './drag';
import { startModalCloseHandling } from './modal';
import { navigate, startRouter } from './router';
import { preparedCopies } from './prepared';
import { pressEnds } from './pressEnds';
import { type UploadPress, sentUploads } from './sent';
import type { UploadProgress } from '../state/types';
import { startFrame } from './start';
import './frame.css';

declare global {
  interface Window {
    /** The state, the database and navigation, for automation driving the page. */
    __SKIFF_APP__?: { appState: typeof appState; db: typeof db; navigate: typeof navigate };
  }
}

// The frame stays invisible until the stored settings are read (a moment), so
// a user of Chinese or of the collapsed column never sees the defaults flash by.
const settled = signal(false);
const SETTLE_LIMIT_MS = 1500;

startRouter();
// The document's language follows the table in use, so Chinese text gets Chinese glyphs.
effect(() => {
  document.documentElement.lang = currentTexts() === en ? 'en' : 'zh-CN';
});
startAlertTimer(appState);
startModalCloseHandling(appState);
listenDragEnd(listen, appState);
listenDownloads(listen);
render(<App settled={settled} />, document.getElementById('app')!);
window.__SKIFF_APP__ = { appState, db, navigate };

setTimeout(() => (settled.value = true), SETTLE_LIMIT_MS);
const tracking = {
  sent: sentUploads,
  onPressEnded: (press: UploadPress) => {
    pressEnds.ended(press);
    void copyPressLinks(press, linkDeps).then((copied) => pressEnded(press, copied));
  },
  prepared: preparedCopies,
  kept: (report: UploadProgress) => {
    pressEnds.kept(report.fileId);
    void interrupted.kept(report).catch((err: unknown) => console.error('skiff: a kept upload could not be shown', err));
  },
};
startFrame({ listen, db, state: appState, tracking, duties: [intake.startDroppedPathsIntake, startAppDesktop, startInterrupted, startAppServer, startAppWatch] })
  .catch((err: unknown) => console.error('skiff: the frame did not start', err))
  .finally(() => (settled.value = true));
