// A row's copy control: the button copies the link in the chosen format, the
// chevron beside it opens a small menu that copies it in any other format.
import { ChevronDown, Copy } from 'lucide-preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { StaticIcon } from '../frame/StaticIcon';
import { linkSettings } from '../links/copy';
import { LINK_FORMATS, type LinkFormat } from '../links/formats';
import { appState } from '../state/appState';
import { currentTexts } from '../texts';

export function CopyButton({ onCopy }: { onCopy: (format?: LinkFormat) => void }) {
  const t = currentTexts().links;
  const [menuAt, setMenuAt] = useState<{ top: number; right: number } | null>(null);
  const root = useRef<HTMLDivElement>(null);
  const toggle = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    if (!menuAt) return;
    const close = (event: Event) => {
      if (event instanceof KeyboardEvent && event.key !== 'Escape') return;
      if (event instanceof MouseEvent && root.current?.contains(event.target as Node)) return;
      setMenuAt(null);
    };
    // The list scrolls under a fixed menu, so scrolling closes it too.
    document.addEventListener('mousedown', close);
    document.addEventListener('keydown', close);
    document.addEventListener('scroll', close, true);
    return () => {
      document.removeEventListener('mousedown', close);
      document.removeEventListener('keydown', close);
      document.removeEventListener('scroll', close, true);
    };
  }, [menuAt]);

  const openMenu = () => {
    const rect = toggle.current?.getBoundingClientRect();
    if (!rect) return;
    // Fixed to the window, so the scrolling list cannot clip it; opens upwards near the bottom.
    const below = rect.bottom + 4;
    const top = below + 200 > window.innerHeight ? Math.max(4, rect.top - 4 - 200) : below;
    setMenuAt({ top, right: window.innerWidth - rect.right });
  };

  const pick = (format: LinkFormat) => {
    setMenuAt(null);
    onCopy(format);
  };

  // The format the copy button uses is marked in the menu.
  const chosen = menuAt ? linkSettings(appState).format : null;
  return (
    <div class="transfer-copy-group" ref={root}>
      <button type="button" class="icon-button transfer-copy" title={t.copyLink} aria-label={t.copyLink} onClick={() => onCopy()}>
        <StaticIcon icon={Copy} />
      </button>
      <button
        type="button"
        class="icon-button transfer-copy-as"
        ref={toggle}
        title={t.copyAs}
        aria-label={t.copyAs}
        aria-haspopup="menu"
        aria-expanded={menuAt !== null}
        onClick={() => (menuAt ? setMenuAt(null) : openMenu())}
      >
        <StaticIcon icon={ChevronDown} size={14} />
      </button>
      {menuAt && (
        <ul class="transfer-copy-menu" role="menu" aria-label={t.copyAs} style={{ top: `${menuAt.top}px`, right: `${menuAt.right}px` }}>
          {LINK_FORMATS.map((format) => (
            <li key={format} role="none">
              <button
                type="button"
                role="menuitemradio"
                aria-checked={format === chosen}
                class={format === chosen ? 'chosen' : undefined}
                data-format={format}
                onClick={() => pick(format)}
              >
                {t.formats[format]}
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
