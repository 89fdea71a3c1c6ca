// The one receiver of `upload-progress`: running reports go into the progress
// map, every other status ends the item, which moves into the history table.
import type { AppState } from '../state/appState';
import type { Database } from '../state/db';
import type { UploadProgress } from '../state/types';

export const UPLOAD_PROGRESS = 'upload-progress';

/** The running form is an object whose member `uploading` carries the numbers. */
export function isRunning(status: unknown): boolean {
  return typeof status === 'object' && status !== null && 'uploading' in status;
}

export function handleUploadProgress(payload: unknown, state: AppState, history: Database['history']): void {
  const report = payload as UploadProgress | null;
  if (typeof report?.fileId !== 'string') {
    console.error('skiff: an upload-progress report without a fileId was ignored', payload);
    return;
  }
  // Replacing an entry keeps its place; a new id goes to the end.
  const running = new Map(state.progress.value);
  running.set(report.fileId, report);
  if (!isRunning(report.status)) {
    // Not awaited: the item may be in neither place until the write lands.
    history.put(report).catch((err: unknown) => console.error(`skiff: history of ${report.fileId} not written`, err));
    running.delete(report.fileId);
  }
  state.progress.value = running;
}
