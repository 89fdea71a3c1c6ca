// The first Settings section: the language of every screen.
import { currentTexts } from '../texts';
import { LanguageSelect } from './LanguageSelect';

export function LanguagePanel() {
  const t = currentTexts();
  return (
    <section class="panel language-panel" aria-labelledby="language-label">
      <h2 id="language-label" class="language-label">
        {t.settings.language}
      </h2>
      <LanguageSelect labelledBy="language-label" />
    </section>
  );
}
