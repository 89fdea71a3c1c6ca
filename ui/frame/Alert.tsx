// The transient alert: a banner at the top that slides in while fading in and
// leaves the same way. It keeps its last text while it leaves.
import { useRef } from 'preact/hooks';
import { appState } from '../state/appState';

export function Alert() {
  const message = appState.alertMessage.value;
  const lastShown = useRef('');
  if (message !== '') lastShown.current = message;
  const shown = message !== '';
  return (
    <div class={shown ? 'alert shown' : 'alert'} role="status" aria-live="polite" aria-hidden={!shown}>
      {lastShown.current}
    </div>
  );
}
