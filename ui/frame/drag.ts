// The shell's notifications about files dragged over the window. The shell
// takes file drops itself; the page only hears of them through these events.
import type { Bridge, Unlisten } from '../bridge/bridge';
import type { AppState } from '../state/appState';

export const DRAG_ENTER = 'drag-enter';
export const DRAG_LEAVE = 'drag-leave';
export const DRAG_DROP = 'drag-drop';

/** Dropped paths from a notification; one without a path list is an empty drop. */
export function droppedPaths(payload: unknown): string[] {
  const paths = (payload as { paths?: unknown } | null)?.paths;
  return Array.isArray(paths) ? paths.filter((p): p is string => typeof p === 'string') : [];
}

export function listenDragEnter(listen: Bridge['listen'], state: AppState): Unlisten {
  return listen(DRAG_ENTER, () => state.setDragging(true));
}

/** Drag left and dropped: the overlay hears them from the start. */
export function listenDragEnd(listen: Bridge['listen'], state: AppState): Unlisten {
  const offLeave = listen(DRAG_LEAVE, () => state.setDragging(false));
  const offDrop = listen(DRAG_DROP, (payload) => {
    state.setDragging(false);
    state.setDroppedPaths(droppedPaths(payload));
  });
  return () => {
    offLeave();
    offDrop();
  };
}
