// What the frame starts once it is on screen, in this order: the settings are
// read before anything may write them (and completed with what this version
// needs of them before their first save), then the drag and progress
// subscriptions, then the autosave and the duties other screens add (the
// intake of dropped paths). Resolves to a function that stops it all.
import type { Bridge } from '../bridge/bridge';
import type { AppState } from '../state/appState';
import type { Database } from '../state/db';
import { loadSettings, startSettingsAutosave } from '../state/settings';
import { listenDragEnter } from '../frame/drag';
import { type PressTracking, UPLOAD_PROGRESS, gatherReports, handleUploadProgressBatch } from '../frame/progress';

export interface FrameDeps {
  listen: Bridge['listen'];
  db: Database;
  state: AppState;
  /** Follows what each Upload press sent, to the end of its last item. */
  tracking?: PressTracking;
  /** Started last; each returns its own stop. */
  duties?: Array<() => () => void>;
  /** Fills in settings a record of an earlier version lacks, right after the read. */
  complete?: (state: AppState) => void;
}

export async function startFrame({ listen, db, state, tracking, duties = [], complete }: FrameDeps): Promise<() => void> {
  const loaded = await loadSettings(db, state);
  complete?.(state);
  const stops: Array<() => void> = [];
  stops.push(listenDragEnter(listen, state));
  stops.push(
    listen(
      UPLOAD_PROGRESS,
      gatherReports((payloads) => handleUploadProgressBatch(payloads, state, db.history, tracking)),
    ),
  );
  // After a failed read the stored record may still hold the user's settings:
  // never overwrite it with what this session merely defaulted to.
  if (loaded) stops.push(startSettingsAutosave(db, state));
  for (const duty of duties) stops.push(duty());
  return () => stops.forEach((stop) => stop());
}
