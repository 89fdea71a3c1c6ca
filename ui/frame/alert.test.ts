import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createAppState } from '../state/appState';
import { startAlertTimer } from './alert';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function setUp() {
  const state = createAppState();
  const stop = startAlertTimer(state);
  // When the banner shows something, sampled every millisecond.
  const shownFor = (text: string, ms: number) => {
    let shown = 0;
    for (let i = 0; i < ms; i++) {
      if (state.alertMessage.value === text) shown++;
      vi.advanceTimersByTime(1);
    }
    return shown;
  };
  return { state, stop, shownFor };
}

describe('the alert timer', () => {
  it('clears an alert after 2 s', () => {
    const { state } = setUp();
    state.showAlert('Copy Success');
    vi.advanceTimersByTime(1999);
    expect(state.alertMessage.value).toBe('Copy Success');
    vi.advanceTimersByTime(1);
    expect(state.alertMessage.value).toBe('');
  });

  it('lets a second alert 1.5 s later replace the first and stay its own 2 s: 3.5 s in all', () => {
    const { state, shownFor } = setUp();
    state.showAlert('first');
    expect(shownFor('first', 1500)).toBe(1500);
    state.showAlert('second');
    expect(shownFor('second', 2000)).toBe(2000);
    expect(state.alertMessage.value).toBe('');
  });

  it('does not restart for the same text, but does once it was cleared', () => {
    const { state } = setUp();
    state.showAlert('success');
    vi.advanceTimersByTime(1500);
    state.showAlert('success');
    vi.advanceTimersByTime(500);
    expect(state.alertMessage.value).toBe('');
    state.showAlert('success');
    vi.advanceTimersByTime(1999);
    expect(state.alertMessage.value).toBe('success');
    vi.advanceTimersByTime(1);
    expect(state.alertMessage.value).toBe('');
  });

  it('keeps an alert with a button 5 s, and a plain alert after it its own 2 s without the button', () => {
    const { state, shownFor } = setUp();
    const action = { label: 'Open Upload', run: () => {} };
    state.showAlert('3 added', action);
    expect(state.alertAction.value).toBe(action);
    expect(shownFor('3 added', 5000)).toBe(5000);
    expect(state.alertMessage.value).toBe('');
    state.showAlert('Copy Success');
    expect(state.alertAction.value).toBeNull();
    expect(shownFor('Copy Success', 2000)).toBe(2000);
    expect(state.alertMessage.value).toBe('');
  });

  it('leaves an alert alone once stopped', () => {
    const { state, stop } = setUp();
    state.showAlert('kept');
    stop();
    vi.advanceTimersByTime(5000);
    expect(state.alertMessage.value).toBe('kept');
  });
});
