// The two text tables and the choice between them. Screens call
// `currentTexts()` while rendering, which reads `locale`, so a change of
// language redraws every visible text at once.
import { type AppState, appState } from '../state/appState';
import { en, type Texts } from './en';
import { zh } from './zh';

export { en, zh, type Texts };
export { engineText, engineTextIn } from './engineTexts';

/** The English table when `locale` is exactly "en", the Chinese table for any other value. */
export function currentTexts(state: AppState = appState): Texts {
  return textsFor(state.appSetting.value.locale);
}

export function textsFor(locale: unknown): Texts {
  return locale === 'en' ? en : zh;
}
