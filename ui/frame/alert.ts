// The alert's timer: each new text stays 2 s (5 s with a button or several lines) from its own
// arrival, replacing an earlier one at once; setting the text it already shows changes nothing.
import { effect } from '@preact/signals';
import type { AppState } from '../state/appState';

export const ALERT_MS = 2000;
/** An alert with a button stays long enough to reach for it, one of several lines to read it. */
export const ALERT_ACTION_MS = 5000;

export function startAlertTimer(state: AppState): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const stop = effect(() => {
    // Signals notify only on a new value, so the same text does not restart the timer.
    const message = state.alertMessage.value;
    clearTimeout(timer);
    timer = undefined;
    if (message === '') return;
    timer = setTimeout(() => {
      timer = undefined;
      state.alertMessage.value = '';
    }, state.alertAction.peek() || message.includes('\n') ? ALERT_ACTION_MS : ALERT_MS);
  });
  return () => {
    stop();
    clearTimeout(timer);
  };
}
