// The one receiver of `upload-progress`: running reports go into the progress
// map, every other status ends the item, which moves into the history table,
// except a failure whose upload the engine kept: that item waits for Resume
// among the interrupted uploads instead.
// Reports of items this session sent are marked with their bucket on the way.
import type { AppState } from '../state/appState';
import type { Database } from '../state/db';
import type { UploadProgress } from '../state/types';
import { historyEntry } from './keptSource';
import type { SentUploads, UploadPress } from './sent';
import { isKept, isRunning } from './status';

export const UPLOAD_PROGRESS = 'upload-progress';

export interface PressTracking {
  sent: SentUploads;
  /** Every item of one Upload press has ended. */
  onPressEnded(press: UploadPress): void;
  /** Pictures sent from prepared copies: their savings, and the copies' release. */
  prepared?: { savedBytesOf(fileId: string): number | undefined; notAppliedOf?(fileId: string): readonly string[] | undefined; ended(fileId: string): void };
  /** An item ended with a failure whose upload the engine kept for Resume. */
  kept?(report: UploadProgress): void;
}

/** One report; see handleUploadProgressBatch. */
export function handleUploadProgress(
  payload: unknown,
  state: AppState,
  history: Database['history'],
  tracking?: PressTracking,
): void {
  handleUploadProgressBatch([payload], state, history, tracking);
}

/**
 * Reports in the order they came, applied with one copy of the progress map:
 * a burst of 10,000 announcements costs one copy, not one per report.
 */
export function handleUploadProgressBatch(
  payloads: readonly unknown[],
  state: AppState,
  history: Database['history'],
  tracking?: PressTracking,
): void {
  // Replacing an entry keeps its place; a new id goes to the end.
  const running = new Map(state.progress.value);
  const endedPresses: UploadPress[] = [];
  const ended: Array<ReturnType<typeof historyEntry>> = [];
  const kept: UploadProgress[] = [];
  for (const payload of payloads) {
    let report = payload as UploadProgress | null;
    if (typeof report?.fileId !== 'string') {
      console.error('skiff: an upload-progress report without a fileId was ignored', payload);
      continue;
    }
    const bucketId = tracking?.sent.bucketIdOf(report.fileId);
    if (bucketId !== undefined) report = { ...report, bucketId };
    const savedBytes = tracking?.prepared?.savedBytesOf(report.fileId);
    if (savedBytes !== undefined) report = { ...report, savedBytes };
    const notApplied = tracking?.prepared?.notAppliedOf?.(report.fileId);
    if (notApplied?.length) report = { ...report, animationNotApplied: [...notApplied] };
    running.set(report.fileId, report);
    if (!isRunning(report.status)) {
      if (isKept(report.status)) kept.push(report);
      else ended.push(historyEntry(report, tracking?.sent.sourceOf(report.fileId)));
      running.delete(report.fileId);
      const endedPress = tracking?.sent.ended(report) ?? null;
      if (endedPress) endedPresses.push(endedPress);
      tracking?.prepared?.ended(report.fileId);
    }
  }
  // Not awaited: an item may be in neither place until the write lands. The
  // items that ended together are written together, in one commit.
  if (ended.length === 1) {
    const [{ record, source }] = ended;
    history.put(record, source).catch((err: unknown) => console.error(`skiff: history of ${record.fileId} not written`, err));
  } else if (ended.length > 1) {
    history.putMany(ended).catch((err: unknown) => console.error(`skiff: history of ${ended.length} items not written`, err));
  }
  state.progress.value = running;
  for (const report of kept) tracking?.kept?.(report);
  for (const press of endedPresses) tracking?.onPressEnded(press);
}

/** Reports applied in one task at most, so that a burst never holds the page for long. */
export const REPORTS_PER_TASK = 250;

/**
 * A listener that gathers the reports of one burst and hands them on together
 * at the next turn of the event loop, at most REPORTS_PER_TASK at a time (a
 * timer, not an animation frame: the window may be hidden while uploads run).
 */
export function gatherReports(apply: (payloads: unknown[]) => void): (payload: unknown) => void {
  let pending: unknown[] = [];
  const drain = () => {
    const batch = pending.splice(0, REPORTS_PER_TASK);
    if (pending.length > 0) setTimeout(drain, 0);
    apply(batch);
  };
  return (payload) => {
    pending.push(payload);
    if (pending.length === 1) setTimeout(drain, 0);
  };
}
