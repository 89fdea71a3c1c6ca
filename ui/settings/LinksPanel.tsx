// The Links section of the Settings screen: the format links are copied in
// (with the custom template and an example of it), copying the links when an
// upload ends, and how long temporary links stay valid.
import { appState } from '../state/appState';
import { currentTexts } from '../texts';
import { LINK_FORMATS, type LinkFormat, formatLink } from '../links/formats';
import { PRESIGN_VALIDITIES } from '../links/objectLink';
import { durationText, linkSettings } from '../links/copy';

const EXAMPLE_KEY = 'photos/2026/cat.png';
const EXAMPLE_URL = `https://cdn.example.com/${EXAMPLE_KEY}`;

export function LinksPanel() {
  const t = currentTexts();
  const l = t.links;
  // Read through the signal so that every change redraws the panel.
  const autoCopy = appState.appSetting.value.autoCopyLinks !== false;
  const { format, template, validity } = linkSettings(appState);
  return (
    <section class="panel links-panel" aria-labelledby="links-heading">
      <h2 id="links-heading">{l.settings.title}</h2>
      <div class="links-grid">
        <label for="link-format">{l.settings.format}</label>
        <select
          id="link-format"
          class="field"
          value={format}
          onChange={(e) => appState.updateSettings({ linkFormat: e.currentTarget.value as LinkFormat })}
        >
          {LINK_FORMATS.map((value) => (
            <option key={value} value={value}>
              {l.formats[value]}
            </option>
          ))}
        </select>
        {format === 'custom' && (
          <>
            <label for="link-template">{l.settings.template}</label>
            <div class="links-template">
              <input
                id="link-template"
                type="text"
                class="field"
                value={template}
                spellcheck={false}
                aria-describedby="link-template-hint"
                onInput={(e) => appState.updateSettings({ linkTemplate: e.currentTarget.value })}
              />
              <span id="link-template-hint" class="links-hint">
                {l.settings.templateHint}
              </span>
            </div>
          </>
        )}
        <span>{l.settings.preview}</span>
        <code class="links-example">{formatLink(format, EXAMPLE_URL, EXAMPLE_KEY, template)}</code>
        <label for="link-validity">{l.settings.validity}</label>
        <select
          id="link-validity"
          class="field"
          value={String(validity)}
          onChange={(e) => appState.updateSettings({ presignValidity: Number(e.currentTarget.value) })}
        >
          {PRESIGN_VALIDITIES.map((seconds) => (
            <option key={seconds} value={String(seconds)}>
              {durationText(seconds, t)}
            </option>
          ))}
        </select>
      </div>
      <label class="links-auto-copy">
        <input
          type="checkbox"
          id="link-auto-copy"
          checked={autoCopy}
          onChange={(e) => appState.updateSettings({ autoCopyLinks: e.currentTarget.checked })}
        />
        {l.settings.autoCopy}
      </label>
    </section>
  );
}
