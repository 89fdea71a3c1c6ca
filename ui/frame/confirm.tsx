// A question in the modal host with two answers. Resolves true for the first,
// false for the second and for any other way the modal closes.
import type { AppState } from '../state/appState';
import { DIALOG_TITLE_ID } from './ModalHost';

export interface Question {
  text: string;
  yes: string;
  no: string;
}

export function confirm(state: AppState, { text, yes, no }: Question): Promise<boolean> {
  return new Promise((resolve) => {
    let answer = false;
    const close = (value: boolean) => {
      answer = value;
      state.closeModal();
    };
    state.openModal(
      <div class="confirm-dialog" role="alertdialog" aria-labelledby={DIALOG_TITLE_ID}>
        <p id="confirm-text">
          <span id={DIALOG_TITLE_ID}>{text}</span>
        </p>
        <div class="confirm-buttons">
          <button type="button" class="button confirm-no" onClick={() => close(false)}>
            {no}
          </button>
          <button type="button" class="button primary confirm-yes" autoFocus onClick={() => close(true)}>
            {yes}
          </button>
        </div>
      </div>,
    );
    state.modal.onClose.value = () => resolve(answer);
  });
}
