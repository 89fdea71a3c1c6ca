// The modal host's close handling. However it closes (Escape, backdrop,
// closeModal, isShow set to false), the same steps follow `isShow` becoming
// false: onClose is called once and cleared, then the content is cleared.
import { effect, untracked } from '@preact/signals';
import type { AppState } from '../state/appState';

export function startModalCloseHandling(state: AppState): () => void {
  const { isShow, onClose, children } = state.modal;
  let wasShown = untracked(() => isShow.value);
  return effect(() => {
    const shown = isShow.value;
    const closed = wasShown && !shown;
    wasShown = shown;
    if (!closed) return;
    untracked(() => {
      const callback = onClose.value;
      onClose.value = null;
      try {
        callback?.();
      } catch (err) {
        console.error('skiff: the modal close handler failed', err);
      }
      // A handler that opened the modal again keeps what it opened.
      if (!isShow.value) children.value = null;
    });
  });
}
