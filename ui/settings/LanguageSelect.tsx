// The language drop-down: a button with the chosen language (or the
// placeholder) and a chevron, opening a list of the two languages.
import { ChevronDown } from 'lucide-preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { useOpeningFocus } from '../frame/openingFocus';
import { appState } from '../state/appState';
import { currentTexts } from '../texts';

/** Each language named in itself, the same in both tables. */
export const LANGUAGES: ReadonlyArray<{ value: string; label: string }> = [
  { value: 'en', label: 'English' },
  { value: 'zh', label: '中文' },
];

export function LanguageSelect({ labelledBy }: { labelledBy: string }) {
  const t = currentTexts();
  // No initial choice: the placeholder shows until the user picks a language here.
  const [chosen, setChosen] = useState<string | null>(null);
  const [open, setOpen] = useState(false);
  const [active, setActive] = useState(0);
  const root = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  const listbox = useRef<HTMLUListElement>(null);

  // Arrow keys pressed as soon as the list shows move through it.
  useOpeningFocus(listbox, { open });
  useEffect(() => {
    if (!open) return;
    const onPointer = (event: MouseEvent) => {
      if (!root.current?.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', onPointer);
    return () => document.removeEventListener('mousedown', onPointer);
  }, [open]);

  const pick = (value: string) => {
    setChosen(value);
    setOpen(false);
    button.current?.focus();
    // Picking the language in force changes nothing else.
    if (appState.appSetting.value.locale !== value) appState.updateSettings({ locale: value });
  };

  const openList = () => {
    const at = LANGUAGES.findIndex((l) => l.value === chosen);
    setActive(at < 0 ? 0 : at);
    setOpen(true);
  };

  const onListKey = (event: KeyboardEvent) => {
    const keys: Record<string, () => void> = {
      ArrowDown: () => setActive((i) => Math.min(i + 1, LANGUAGES.length - 1)),
      ArrowUp: () => setActive((i) => Math.max(i - 1, 0)),
      Home: () => setActive(0),
      End: () => setActive(LANGUAGES.length - 1),
      Enter: () => pick(LANGUAGES[active].value),
      ' ': () => pick(LANGUAGES[active].value),
      Escape: () => {
        setOpen(false);
        button.current?.focus();
      },
      Tab: () => setOpen(false),
    };
    const action = keys[event.key];
    if (!action) return;
    if (event.key !== 'Tab') event.preventDefault();
    action();
  };

  const label = LANGUAGES.find((l) => l.value === chosen)?.label;
  return (
    <div class="lang-select" ref={root}>
      <button
        type="button"
        class={label ? 'lang-select-button' : 'lang-select-button placeholder'}
        ref={button}
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-labelledby={`${labelledBy} lang-select-value`}
        onClick={() => (open ? setOpen(false) : openList())}
        onKeyDown={(e) => {
          if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
            e.preventDefault();
            openList();
          }
        }}
      >
        <span id="lang-select-value">{label ?? t.common.selectLanguage}</span>
        <ChevronDown size={16} aria-hidden="true" />
      </button>
      {open && (
        <ul
          class="lang-select-list"
          role="listbox"
          tabIndex={-1}
          ref={listbox}
          aria-labelledby={labelledBy}
          aria-activedescendant={`lang-option-${LANGUAGES[active].value}`}
          onKeyDown={onListKey}
        >
          {LANGUAGES.map((lang, i) => (
            <li
              key={lang.value}
              id={`lang-option-${lang.value}`}
              role="option"
              data-value={lang.value}
              aria-selected={lang.value === chosen}
              class={i === active ? 'active' : undefined}
              lang={lang.value === 'zh' ? 'zh-CN' : 'en'}
              onMouseEnter={() => setActive(i)}
              onClick={() => pick(lang.value)}
            >
              {lang.label}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
