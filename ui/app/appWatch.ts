// Watched folders on the program's real bridge, quick upload and buckets.
import { invoke, listen } from '../bridge';
import type { Bridge } from '../bridge/bridge';
import { quickUpload } from './appDesktop';
import { appState } from '../state/appState';
import { serviceArgs } from '../state/provider';
import { db } from '../state/store';
import { objectBridge } from '../bridge/shellObjects';
import { createWatch, watchService } from '../watch/watch';

let watchBridge: Bridge | null = null;
const service = watchService((operation, args) => (watchBridge ??= objectBridge('watch')).invoke(operation, args));

export const watch = createWatch({
  state: appState,
  listen,
  service,
  quick: quickUpload,
  buckets: () => db.buckets.list(),
  ping: (bucket) => invoke('r2_ping', { ...bucket, ...serviceArgs(bucket) }),
});

/** A frame duty: the folders watched for the life of the window. */
export const startAppWatch = (): (() => void) => watch.start();
