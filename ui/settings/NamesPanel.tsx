// The Names section of the Settings screen: the name template new queue items
// get (unless their bucket has its own), with an example of it applied. A
// template is stored when the field is left; one with an unknown placeholder
// is shown refused and not stored.
import { useState } from 'preact/hooks';
import { appState } from '../state/appState';
import { currentTexts } from '../texts';
import { DEFAULT_NAME_TEMPLATE, applyTemplate, parseTemplate } from '../keys/nameTemplate';
import { hashBytes } from '../keys/naming';

// A photo from a dropped folder, as the example names it.
const EXAMPLE_BYTES = new TextEncoder().encode('Skiff example');
const EXAMPLE = {
  dir: 'holiday/',
  name: 'beach',
  ext: 'jpg',
  hashes: { md5: hashBytes('md5', EXAMPLE_BYTES), sha256: hashBytes('sha256', EXAMPLE_BYTES) },
  uuid: () => '3f2b8c1e-9a4d-4e7b-8c2f-5d6a7b8c9d0e',
  random: (length: number) => 'k3x9q7m2p5w8z4n6'.repeat(4).slice(0, length),
};

export function NamesPanel() {
  const t = currentTexts().names;
  const stored = appState.appSetting.value.nameTemplate || DEFAULT_NAME_TEMPLATE;
  // What the field shows while it is being edited; the example follows every keystroke, but the
  // template is stored only when the field is left, so half-typed ones never name anything.
  const [typed, setTyped] = useState<string | null>(null);
  const text = typed ?? stored;
  const checked = parseTemplate(text);
  const onLeave = (value: string) => {
    if (!parseTemplate(value).ok) return;
    setTyped(null);
    appState.updateSettings({ nameTemplate: value === '' ? DEFAULT_NAME_TEMPLATE : value });
  };
  return (
    <section class="panel names-panel" aria-labelledby="names-heading">
      <h2 id="names-heading">{t.title}</h2>
      <div class="links-grid">
        <label for="name-template">{t.template}</label>
        <input
          id="name-template"
          type="text"
          class={checked.ok ? 'field' : 'field invalid'}
          value={text}
          spellcheck={false}
          aria-invalid={!checked.ok || undefined}
          aria-describedby="name-template-note"
          onInput={(e) => setTyped(e.currentTarget.value)}
          onBlur={(e) => onLeave(e.currentTarget.value)}
        />
        <span>{t.example}</span>
        {checked.ok ? (
          <code class="names-example">{applyTemplate(checked.parts, { ...EXAMPLE, at: new Date() })}</code>
        ) : (
          <span class="names-error" role="alert">
            {t.invalid.replace('{placeholder}', checked.placeholder)}
          </span>
        )}
      </div>
      <p id="name-template-note" class="links-hint names-placeholders">
        {t.placeholders}
      </p>
    </section>
  );
}
