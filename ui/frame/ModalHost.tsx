// The one modal dialog of the interface: centred from 40rem on, a sheet along
// the bottom edge below that. Escape and a click on the backdrop close it;
// Tab and Shift+Tab go round its controls without leaving it.
import { useLayoutEffect, useRef } from 'preact/hooks';
import { tabbable } from 'tabbable';
import { appState } from '../state/appState';

/** The id of the element that names the open dialog: each dialog puts it on its title. */
export const DIALOG_TITLE_ID = 'dialog-title';

/** Moves the focus round from the last control to the first (and back with Shift) so that it stays in `box`. */
function keepFocusIn(box: HTMLElement, event: KeyboardEvent) {
  const stops = tabbable(box);
  if (stops.length === 0) {
    event.preventDefault();
    return;
  }
  const first = stops[0];
  const last = stops[stops.length - 1];
  const at = document.activeElement;
  const outside = !(at instanceof HTMLElement) || !stops.includes(at);
  if (outside || at === (event.shiftKey ? first : last)) {
    event.preventDefault();
    (event.shiftKey ? last : first).focus();
  }
}

export function ModalHost() {
  const shown = appState.modal.isShow.value;
  const box = useRef<HTMLDivElement>(null);
  // A click counts on the backdrop only when it also started there, so
  // selecting text in the dialog and releasing outside does not close it.
  const pressedOnBackdrop = useRef(false);
  // What had the focus before the dialog opened, read while drawing: the
  // dialog's own fields take the focus in their effects, which run before ours.
  const opener = useRef<Element | null>(null);
  if (!shown) opener.current = null;
  else opener.current ??= document.activeElement;

  // Before the next frame, not after it: a key pressed as the dialog opens
  // or closes must already meet the trap, and the focus go back at once.
  useLayoutEffect(() => {
    if (!shown) return;
    const before = opener.current as HTMLElement | null;
    if (box.current && !box.current.contains(document.activeElement)) box.current.focus();
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') {
        event.preventDefault();
        appState.closeModal();
      } else if (event.key === 'Tab' && box.current) {
        keepFocusIn(box.current, event);
      }
    };
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('keydown', onKey);
      if (before?.isConnected) before.focus();
    };
  }, [shown]);

  if (!shown) return null;
  return (
    <div
      class="modal-backdrop"
      onMouseDown={(e) => (pressedOnBackdrop.current = e.target === e.currentTarget)}
      onClick={(e) => {
        if (e.target === e.currentTarget && pressedOnBackdrop.current) {
          appState.modal.closedByBackdrop.value = true;
          appState.closeModal();
        }
        pressedOnBackdrop.current = false;
      }}
    >
      <div class="modal-box" role="dialog" aria-modal="true" aria-labelledby={DIALOG_TITLE_ID} tabIndex={-1} ref={box}>
        {appState.modal.children.value}
      </div>
    </div>
  );
}
