// The local upload server on the program's real bridge and quick upload.
import { listen } from '../bridge';
import type { Bridge } from '../bridge/bridge';
import { linkSettings } from '../links/copy';
import { presign } from '../links/native';
import { objectLink } from '../links/objectLink';
import { quickUpload } from './appDesktop';
import { appState } from '../state/appState';
import { objectBridge } from '../bridge/shellObjects';
import { serverService, startUploadServer } from '../server/uploadServer';

let serverBridge: Bridge | null = null;
const service = serverService((operation, args) => (serverBridge ??= objectBridge('uploadServer')).invoke(operation, args));

/** A frame duty: the server configured and answered for the life of the window. */
export function startAppServer(): () => void {
  return startUploadServer({
    state: appState,
    listen,
    service,
    quick: quickUpload,
    link: async (press, key) => (await objectLink(press.bucket, key, presign, linkSettings(appState).validity)).url,
  });
}
