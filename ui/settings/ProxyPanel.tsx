// The Proxy section of the Settings screen: the system's proxy (the default),
// none, or one typed in, which is checked when it is saved and stored only
// when it is of the form http://host:port.
import { useState } from 'preact/hooks';
import { appState } from '../state/appState';
import type { AppSetting } from '../state/types';
import { currentTexts } from '../texts';
import { parseProxyUrl } from './proxy';

type Mode = AppSetting['proxyMode'];
const MODES: readonly Mode[] = ['system', 'none', 'manual'];

export function ProxyPanel() {
  const t = currentTexts().proxy;
  const { proxyMode, proxyUrl } = appState.appSetting.value;
  // "Manual" is shown chosen while its address is being typed; it applies once one is saved.
  const [manualShown, setManualShown] = useState(proxyMode === 'manual');
  const [draft, setDraft] = useState(proxyUrl);
  const [refused, setRefused] = useState(false);
  const shown: Mode = manualShown ? 'manual' : proxyMode;

  const choose = (mode: Mode) => {
    setRefused(false);
    if (mode === 'manual') {
      setManualShown(true);
      if (proxyUrl !== '') appState.updateSettings({ proxyMode: 'manual' });
      return;
    }
    setManualShown(false);
    appState.updateSettings({ proxyMode: mode });
  };

  const save = () => {
    const parsed = parseProxyUrl(draft);
    if (!parsed.ok) {
      setRefused(true);
      return;
    }
    setDraft(parsed.value);
    appState.updateSettings({ proxyMode: 'manual', proxyUrl: parsed.value });
    appState.showAlert(t.saved);
  };

  return (
    <section class="panel proxy-panel" aria-labelledby="proxy-heading">
      <h2 id="proxy-heading">{t.title}</h2>
      <div class="proxy-modes" role="radiogroup" aria-labelledby="proxy-heading">
        {MODES.map((mode) => (
          <label key={mode} class="proxy-mode">
            <input type="radio" name="proxy-mode" value={mode} checked={shown === mode} onChange={() => choose(mode)} />
            {t[mode]}
          </label>
        ))}
      </div>
      {shown === 'manual' && (
        <form
          class="proxy-manual"
          onSubmit={(e) => {
            e.preventDefault();
            save();
          }}
        >
          <label for="proxy-url">{t.address}</label>
          <input
            id="proxy-url"
            type="text"
            class={refused ? 'field invalid' : 'field'}
            value={draft}
            placeholder="http://127.0.0.1:7890"
            spellcheck={false}
            aria-invalid={refused || undefined}
            aria-describedby="proxy-url-hint"
            onInput={(e) => {
              setDraft(e.currentTarget.value);
              setRefused(false);
            }}
          />
          <button type="submit" class="button primary proxy-save">
            {t.save}
          </button>
          <p id="proxy-url-hint" class={refused ? 'proxy-hint field-error' : 'proxy-hint'} role={refused ? 'alert' : undefined}>
            {refused ? t.invalid : t.hint}
          </p>
        </form>
      )}
    </section>
  );
}
