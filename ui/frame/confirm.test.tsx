import { describe, expect, it } from 'vitest';
import { createAppState } from '../state/appState';
import { confirm } from './confirm';
import { startModalCloseHandling } from './modal';

describe('a question in the modal host', () => {
  it.each([
    ['the first answer', '.confirm-yes', true],
    ['the second answer', '.confirm-no', false],
    ['closing the modal otherwise', null, false],
  ])('%s resolves %s', async (_name, button, expected) => {
    const state = createAppState();
    const stop = startModalCloseHandling(state);
    const answer = confirm(state, { text: 'Go?', yes: 'Yes', no: 'No' });
    expect(state.modal.isShow.value).toBe(true);
    const dialog = state.modal.children.value as { props: { children: Array<{ props: { children: unknown } }> } };
    if (button) {
      // The buttons row: [no, yes]; each button's onClick closes with its answer.
      const buttons = dialog.props.children[1].props.children as Array<{ props: { onClick: () => void } }>;
      buttons[button === '.confirm-yes' ? 1 : 0].props.onClick();
    } else {
      state.closeModal();
    }
    expect(await answer).toBe(expected);
    expect(state.modal.isShow.value).toBe(false);
    stop();
  });
});
