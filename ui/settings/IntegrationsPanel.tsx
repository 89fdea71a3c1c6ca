// The Integrations section of the Settings screen: the local upload server for
// editors and scripts (on or off, its port, its address), the token every
// request carries and where scripts find it, token-less requests from the
// user's own programs, the largest form upload, and the shell's answer:
// listening, or why not.
import { useState } from 'preact/hooks';
import { clipboard } from '../bridge/shellObjects';
import { appState } from '../state/appState';
import { currentTexts } from '../texts';
import { MAX_FORM_LIMIT_MIB, newToken, serverPort, serverStatus } from '../server/uploadServer';
import { NumberInput } from './NumberInput';

export function IntegrationsPanel() {
  const t = currentTexts().server;
  const settings = appState.appSetting.value;
  const enabled = settings.uploadServerEnabled === true;
  const port = serverPort(appState);
  const address = `http://127.0.0.1:${port}/upload`;
  const [portProblem, setPortProblem] = useState('');
  // What is being typed, kept apart so that a redraw meanwhile does not put the stored port back.
  const [draft, setDraft] = useState<string | null>(null);
  const [copied, setCopied] = useState(false);
  const status = serverStatus.value;
  let state = '';
  if (enabled && status?.state === 'listening') state = t.listening.replace('{address}', address);
  let problem = '';
  if (enabled && status?.state === 'taken') problem = t.taken.replace('{port}', String(port));
  else if (enabled && status?.state === 'failed') problem = t.failed.replace('{error}', status.error);

  // Stored when the field is left or Enter pressed, so a port half typed never opens.
  const storePort = (text: string) => {
    const value = Number(text);
    if (Number.isInteger(value) && value >= 1024 && value <= 65535) {
      setPortProblem('');
      setDraft(null);
      appState.updateSettings({ uploadServerPort: value });
    } else setPortProblem(t.invalidPort);
  };
  const copyToken = () =>
    clipboard.writeText(settings.uploadServerToken).then(
      () => setCopied(true),
      (err: unknown) => console.error('skiff: the token was not copied', err),
    );

  return (
    <section class="panel integrations-panel" aria-labelledby="integrations-heading">
      <h2 id="integrations-heading">{t.title}</h2>
      <label class="quick-option">
        <input
          type="checkbox"
          id="server-enabled"
          checked={enabled}
          onChange={(e) => appState.updateSettings({ uploadServerEnabled: e.currentTarget.checked })}
        />
        {t.enable}
      </label>
      <p class="quick-note">{t.note}</p>
      <div class="quick-keys">
        <label for="server-port">{t.port}</label>
        <input
          id="server-port"
          type="number"
          class="field images-number"
          min={1024}
          max={65535}
          step={1}
          value={draft ?? String(port)}
          aria-describedby="server-problem"
          onInput={(e) => setDraft(e.currentTarget.value)}
          onChange={(e) => storePort(e.currentTarget.value)}
        />
      </div>
      <div class="quick-keys">
        <span>{t.address}</span>
        <code id="server-address">{address}</code>
      </div>
      <p id="server-state" class="quick-note" role="status">
        {state}
      </p>
      <p id="server-problem" class="quick-problem" role="alert">
        {portProblem || problem}
      </p>
      {settings.uploadServerToken !== '' && (
        <div class="quick-keys">
          <label for="server-token">{t.token}</label>
          <input id="server-token" type="text" class="field integrations-token" readOnly value={settings.uploadServerToken} />
          <button type="button" class="button" id="server-token-copy" onClick={() => void copyToken()}>
            {copied ? t.copied : t.copy}
          </button>
          <button
            type="button"
            class="button"
            id="server-token-renew"
            onClick={() => {
              setCopied(false);
              appState.updateSettings({ uploadServerToken: newToken() });
            }}
          >
            {t.renew}
          </button>
        </div>
      )}
      {settings.uploadServerToken !== '' && <p class="quick-note">{t.tokenHint.replace('{address}', address)}</p>}
      {status?.tokenFile && (
        <p id="server-token-file" class="quick-note">
          {t.tokenFile.replace('{file}', status.tokenFile)}
        </p>
      )}
      {status?.tokenFileError && <p class="quick-problem">{t.tokenFileFailed.replace('{error}', status.tokenFileError)}</p>}
      <label class="quick-option">
        <input
          type="checkbox"
          id="server-same-user"
          checked={settings.uploadServerSameUser === true}
          onChange={(e) => appState.updateSettings({ uploadServerSameUser: e.currentTarget.checked })}
        />
        {t.sameUser}
      </label>
      <div class="quick-keys">
        <label for="server-form-limit">{t.formLimit}</label>
        <NumberInput id="server-form-limit" field="uploadServerFormLimitMiB" max={MAX_FORM_LIMIT_MIB} label={t.formLimit} class="images-number" />
      </div>
    </section>
  );
}
