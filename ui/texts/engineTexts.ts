// The engine's fixed texts in the user's language. The engine answers in its
// own words (some English, some Chinese), which stay as they are in records
// and comparisons; they are put into the chosen language only when shown.
// One table, `engine.json`, serves the pages and the command line: each
// engine text with its English and Chinese. A text that ends with a colon is
// the start of a longer one: what follows it (the system's description) is
// kept after the translation.
import table from './engine.json';
import { en, type Texts } from './en';

export type Language = 'en' | 'zh';

interface Entry {
  en: string;
  zh: string;
}

const entries: Readonly<Record<string, Entry>> = table;

/** Whether a table text stands for every text that starts with it. */
export const isPrefixText = (text: string): boolean => text.endsWith('：') || text.endsWith(': ');

// Longest first, so that a fuller text wins over a shorter one it starts with.
const prefixes = Object.keys(entries)
  .filter(isPrefixText)
  .sort((a, b) => b.length - a.length);

/** The entry an engine text is shown by, and what of the text follows it; null for a text not in the table. */
export function engineEntry(message: string): { entry: Entry; rest: string } | null {
  const exact = Object.hasOwn(entries, message) ? entries[message] : undefined;
  if (exact) return { entry: exact, rest: '' };
  const prefix = prefixes.find((p) => message.startsWith(p));
  return prefix ? { entry: entries[prefix], rest: message.slice(prefix.length) } : null;
}

/** An engine text in `language`; a text the table does not know is shown as it is. */
export function engineTextIn(language: Language, message: string): string {
  const found = engineEntry(message);
  return found ? found.entry[language] + found.rest : message;
}

/** An engine text in the language of a text table. */
export function engineText(texts: Texts, message: string): string {
  return engineTextIn(texts === en ? 'en' : 'zh', message);
}
