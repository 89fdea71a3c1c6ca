// Entry of every page: opens the native bridge, mounts the frame and starts
// what it runs for the life of the window.
import { listenDownloads } from '../downloads/downloads';
import { effect, signal } from '@preact/signals';
import { render } from 'preact';
import { listen } from '../bridge';
import { copyPressLinks } from '../queue/autoCopy';
import { linkDeps } from '../links/native';
import { appState } from '../state/appState';
import { db } from '../state/store';
import { pressEnded, startAppDesktop } from './appDesktop';
import { intake } from './appIntake';
import { startAppServer } from './appServer';
import { ensureServerToken } from '../server/uploadServer';
import { interrupted, startInterrupted } from './appInterrupted';
import { startAppWatch } from './appWatch';
import { currentTexts, en } from '../texts';
import { App } from './App';
import { startAlertTimer } from '../frame/alert';
import { listenDragEnd } from '../frame/drag';
import { startModalCloseHandling } from '../frame/modal';
import { navigate, startRouter } from './router';
import { preparedCopies } from '../pictures/prepared';
import { pressEnds } from '../frame/pressEnds';
import { type UploadPress, sentUploads } from '../frame/sent';
import type { UploadProgress } from '../state/types';
import { giveScreensTheirServices } from './services';
import { startFrame } from './start';
import { endedUnsent } from './appSubmit';
import { handleUploadProgressBatch } from '../frame/progress';
// The frame's styles, each beside what it styles, in the order of the cascade.
import '../frame/frame.css';
import './ErrorPage.css';
import './Nav.css';
import '../frame/Alert.css';
import '../frame/DragOverlay.css';
import '../frame/ModalHost.css';
import '../frame/StaticIcon.css';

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
giveScreensTheirServices();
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
endedUnsent.give((reports) => handleUploadProgressBatch(reports, appState, db.history, tracking));
startFrame({
  listen, db, state: appState, tracking,
  duties: [intake.startDroppedPathsIntake, startAppDesktop, startInterrupted, startAppServer, startAppWatch],
  complete: ensureServerToken,
})
  .catch((err: unknown) => console.error('skiff: the frame did not start', err))
  .finally(() => (settled.value = true));
