// The Tray and shortcut section of the Settings screen: keeping Skiff in the
// tray when the window closes, the global shortcut that uploads the clipboard
// (its keys recorded by pressing them), and notifications when an upload ends.
// Under each choice the shell's answer: no tray here, shortcut taken, etc.
import { chordText } from '../quick/chord';
import { desktopStatus } from '../quick/desktop';
import { appState } from '../state/appState';
import { currentTexts } from '../texts';

function Option(props: { id: string; checked: boolean; label: string; onChange: (on: boolean) => void }) {
  return (
    <label class="quick-option">
      <input type="checkbox" id={props.id} checked={props.checked} onChange={(e) => props.onChange(e.currentTarget.checked)} />
      {props.label}
    </label>
  );
}

export function QuickPanel() {
  const t = currentTexts().quick.settings;
  const settings = appState.appSetting.value;
  const status = desktopStatus.value;
  const shortcutOn = settings.quickShortcutEnabled !== false;
  const keys = settings.quickShortcut;
  let shortcutProblem = '';
  if (shortcutOn && status?.shortcut === 'taken') shortcutProblem = t.taken.replace('{keys}', keys);
  else if (shortcutOn && status?.shortcut === 'unavailable') shortcutProblem = t.unavailable;
  else if (shortcutOn && status?.shortcut === 'invalid') shortcutProblem = t.invalid.replace('{keys}', keys);
  return (
    <section class="panel quick-panel" aria-labelledby="quick-heading">
      <h2 id="quick-heading">{t.title}</h2>
      <Option id="quick-keep-in-tray" checked={settings.keepInTray !== false} label={t.keepInTray} onChange={(on) => appState.updateSettings({ keepInTray: on })} />
      {status && !status.tray && <p class="quick-note">{t.noTray}</p>}
      <Option id="quick-shortcut-enabled" checked={shortcutOn} label={t.shortcut} onChange={(on) => appState.updateSettings({ quickShortcutEnabled: on })} />
      <div class="quick-keys">
        <label for="quick-shortcut">{t.keys}</label>
        <input
          id="quick-shortcut"
          type="text"
          class="field"
          readOnly
          value={keys}
          disabled={!shortcutOn}
          title={t.keysHint}
          aria-describedby="quick-shortcut-problem"
          onKeyDown={(e) => {
            if (e.key === 'Tab') return;
            e.preventDefault();
            const chord = chordText(e);
            if (chord) appState.updateSettings({ quickShortcut: chord });
          }}
        />
      </div>
      <p id="quick-shortcut-problem" class="quick-problem" role="status">
        {shortcutProblem}
      </p>
      <Option id="quick-notifications" checked={settings.notifyBatches !== false} label={t.notifications} onChange={(on) => appState.updateSettings({ notifyBatches: on })} />
    </section>
  );
}
