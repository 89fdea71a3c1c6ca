import { afterEach, describe, expect, it, vi } from 'vitest';
import { createAppState } from '../state/appState';
import { startModalCloseHandling } from './modal';

afterEach(() => vi.restoreAllMocks());

function setUp() {
  const state = createAppState();
  startModalCloseHandling(state);
  return state;
}

describe('closing the modal', () => {
  it.each([
    ['closeModal', (s: ReturnType<typeof createAppState>) => s.closeModal()],
    ['isShow set to false', (s: ReturnType<typeof createAppState>) => void (s.modal.isShow.value = false)],
  ])('by %s: hidden first, then onClose once, then the content cleared', (_way, close) => {
    const state = setUp();
    const seen: Array<[boolean, unknown]> = [];
    state.openModal('dialog');
    state.modal.onClose.value = () => seen.push([state.modal.isShow.value, state.modal.children.value]);
    close(state);
    expect(seen).toEqual([[false, 'dialog']]);
    expect(state.modal.children.value).toBeNull();
    expect(state.modal.onClose.value).toBeNull();

    // Opening and closing again without a new onClose calls nothing.
    state.openModal('again');
    close(state);
    expect(seen).toHaveLength(1);
    expect(state.modal.children.value).toBeNull();
  });

  it('keeps the content that onClose opened anew', () => {
    const state = setUp();
    state.openModal('first');
    state.modal.onClose.value = () => state.openModal('second');
    state.closeModal();
    expect(state.modal.isShow.value).toBe(true);
    expect(state.modal.children.value).toBe('second');
  });

  it('still clears the content when onClose throws', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const state = setUp();
    state.openModal('broken');
    state.modal.onClose.value = () => {
      throw new Error('form reset failed');
    };
    state.closeModal();
    expect(state.modal.children.value).toBeNull();
    expect(state.modal.onClose.value).toBeNull();
  });

  it('does nothing for a modal that was never open', () => {
    const state = setUp();
    const onClose = vi.fn();
    state.modal.onClose.value = onClose;
    state.closeModal();
    expect(onClose).not.toHaveBeenCalled();
  });
});
