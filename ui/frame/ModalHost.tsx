// The one modal dialog of the interface: centred from 40rem on, a sheet along
// the bottom edge below that. Escape and a click on the backdrop close it.
import { useEffect, useRef } from 'preact/hooks';
import { appState } from '../state/appState';

export function ModalHost() {
  const shown = appState.modal.isShow.value;
  const box = useRef<HTMLDivElement>(null);
  // A click counts on the backdrop only when it also started there, so
  // selecting text in the dialog and releasing outside does not close it.
  const pressedOnBackdrop = useRef(false);

  useEffect(() => {
    if (!shown) return;
    const before = document.activeElement as HTMLElement | null;
    if (box.current && !box.current.contains(document.activeElement)) box.current.focus();
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') {
        event.preventDefault();
        appState.closeModal();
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
      <div class="modal-box" role="dialog" aria-modal="true" tabIndex={-1} ref={box}>
        {appState.modal.children.value}
      </div>
    </div>
  );
}
