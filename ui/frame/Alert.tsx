// The transient alert: a banner at the top that slides in while fading in and
// leaves the same way. It keeps its last text while it leaves. An alert may
// offer one button (e.g. "Open Upload"), which also dismisses it.
import { useRef } from 'preact/hooks';
import { appState } from '../state/appState';

export function Alert() {
  const message = appState.alertMessage.value;
  const lastShown = useRef('');
  if (message !== '') lastShown.current = message;
  const shown = message !== '';
  const action = shown ? appState.alertAction.value : null;
  return (
    <div
      class={`alert${shown ? ' shown' : ''}${lastShown.current.includes('\n') ? ' lines' : ''}`}
      role="status"
      aria-live="polite"
      aria-hidden={!shown}
    >
      {lastShown.current}
      {action && (
        <button
          type="button"
          class="alert-action"
          onClick={() => {
            appState.alertMessage.value = '';
            action.run();
          }}
        >
          {action.label}
        </button>
      )}
    </div>
  );
}
