// The program's one list of interrupted uploads on its real bridge and store:
// the Transfer screen shows it, the frame feeds it the uploads the engine
// keeps, and it resumes those by itself while the setting allows.
import { invoke } from '../bridge';
import { sentUploads } from '../frame/sent';
import { appState } from '../state/appState';
import { db } from '../state/store';
import { transferLimits } from '../queue/limits';
import { createInterrupted } from '../transfer/interrupted';

export const interrupted = createInterrupted({
  db,
  invoke,
  running: appState.progress,
  sent: sentUploads,
  limits: () => transferLimits(appState.appSetting.value),
  autoResume: { enabled: () => appState.appSetting.value.autoResume },
});

/** A frame duty: uploads whose abort did not reach the service are discarded again at start. */
export function startInterrupted(): () => void {
  interrupted.discardMarked().catch((err: unknown) => console.error('skiff: uploads to discard could not be read', err));
  return () => {};
}
