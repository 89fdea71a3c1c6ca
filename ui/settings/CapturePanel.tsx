// The Capture section of the Settings screen: the global shortcut that starts
// a region capture (its keys recorded by pressing them, the shell's answer
// below), the name template of captures, "Edit before upload", and a folder
// that keeps a copy of each capture. On Wayland, a sentence that the
// desktop's own picker chooses what is captured.
import { captureSettings } from '../capture/captureSettings';
import { chordText } from '../quick/chord';
import { desktopStatus } from '../quick/desktop';
import { appState } from '../state/appState';
import { currentTexts } from '../texts';
import { openDialog } from '../bridge/shellObjects';
import { parseTemplate } from '../keys/nameTemplate';
import { Toggle } from './SettingChoice';
import { SettingRow } from './SettingRow';

async function chooseFolder(): Promise<void> {
  try {
    const chosen = await openDialog({ directory: true });
    if (chosen && chosen.length > 0) appState.updateSettings({ captureCopyFolder: chosen[0] });
  } catch (err) {
    console.error('skiff: the folder dialog failed:', err);
  }
}

export function CapturePanel() {
  const texts = currentTexts();
  const t = texts.capture.settings;
  const shortcutTexts = texts.quick.settings;
  const settings = captureSettings(appState.appSetting.value);
  const status = desktopStatus.value;
  const keys = settings.shortcut;
  let shortcutProblem = '';
  const answer = settings.shortcutEnabled ? status?.captureShortcut : undefined;
  if (answer === 'taken') shortcutProblem = shortcutTexts.taken.replace('{keys}', keys);
  else if (answer === 'unavailable') shortcutProblem = shortcutTexts.unavailable;
  else if (answer === 'invalid') shortcutProblem = shortcutTexts.invalid.replace('{keys}', keys);
  const checked = parseTemplate(settings.nameTemplate);
  return (
    <section class="panel capture-panel" aria-labelledby="capture-heading">
      <h2 id="capture-heading">{t.title}</h2>
      {status?.capturePortal && <p class="quick-note" id="capture-portal">{t.portal}</p>}
      <Toggle id="capture-shortcut-enabled" field="captureShortcutEnabled" checked={settings.shortcutEnabled} class="quick-option">
        {t.shortcut}
      </Toggle>
      <SettingRow
        class="quick-keys"
        label={{ for: 'capture-shortcut', text: shortcutTexts.keys }}
        hint={{ id: 'capture-shortcut-problem', text: shortcutProblem }}
      >
        <input
          id="capture-shortcut"
          type="text"
          class="field"
          readOnly
          value={keys}
          disabled={!settings.shortcutEnabled}
          title={shortcutTexts.keysHint}
          aria-describedby="capture-shortcut-problem"
          onKeyDown={(e) => {
            if (e.key === 'Tab') return;
            e.preventDefault();
            const chord = chordText(e);
            if (chord) appState.updateSettings({ captureShortcut: chord });
          }}
        />
      </SettingRow>
      <SettingRow
        class="quick-keys"
        label={{ for: 'capture-name-template', text: t.nameTemplate }}
        hint={{ id: 'capture-name-problem', text: checked.ok ? '' : t.invalidName.replace('{placeholder}', checked.placeholder) }}
      >
        <input
          id="capture-name-template"
          type="text"
          class="field"
          value={settings.nameTemplate}
          title={t.nameHint}
          aria-describedby="capture-name-problem"
          onInput={(e) => appState.updateSettings({ captureNameTemplate: e.currentTarget.value })}
        />
      </SettingRow>
      <Toggle id="capture-edit" field="captureEditBeforeUpload" checked={settings.editBeforeUpload} class="quick-option">
        {t.edit}
      </Toggle>
      <label class="quick-option">
        <input
          type="checkbox"
          id="capture-keep-copy"
          checked={settings.copyFolder !== ''}
          onChange={(e) => {
            if (e.currentTarget.checked) void chooseFolder();
            else appState.updateSettings({ captureCopyFolder: '' });
          }}
        />
        {t.keepCopy}
      </label>
      <SettingRow class="quick-keys">
        <span id="capture-copy-folder" class="capture-folder">
          {settings.copyFolder || t.noFolder}
        </span>
        <button type="button" class="button" id="capture-choose-folder" onClick={() => void chooseFolder()}>
          {t.chooseFolder}
        </button>
      </SettingRow>
    </section>
  );
}
