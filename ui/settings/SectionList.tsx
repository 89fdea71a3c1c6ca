// The list of Settings sections beside their content. A click scrolls the
// section into view and moves the focus to its heading; while the content
// scrolls, the entry of the section at the top is marked current.
import { useEffect, useRef, useState } from 'preact/hooks';
import { currentTexts } from '../texts';
import type { SettingsSection } from './sections';

interface Props {
  sections: SettingsSection[];
  // The element that scrolls the sections.
  content: () => HTMLElement | null;
}

export function SectionList({ sections, content }: Props) {
  const t = currentTexts();
  const [current, setCurrent] = useState(sections[0]?.headingId ?? '');
  // The entry chosen last: near the end, where the content cannot scroll it to the top, it stays current.
  const chosen = useRef('');

  useEffect(() => {
    const root = content();
    if (!root) return;
    // The current section is the last one whose heading has passed the top of the content.
    const update = () => {
      const top = root.getBoundingClientRect().top + 8;
      let found = sections[0]?.headingId ?? '';
      for (const { headingId } of sections) {
        const heading = document.getElementById(headingId);
        if (heading && heading.getBoundingClientRect().top <= top + 24) found = headingId;
      }
      // Scrolled to the end: the last sections may never reach the top.
      if (root.scrollTop + root.clientHeight >= root.scrollHeight - 2) {
        const picked = chosen.current && document.getElementById(chosen.current);
        const shown = picked && picked.getBoundingClientRect().top >= root.getBoundingClientRect().top;
        found = shown ? chosen.current : (sections[sections.length - 1]?.headingId ?? found);
      }
      setCurrent(found);
    };
    root.addEventListener('scroll', update, { passive: true });
    update();
    return () => root.removeEventListener('scroll', update);
  }, [sections, content]);

  const go = (headingId: string) => {
    const heading = document.getElementById(headingId);
    if (!heading) return;
    chosen.current = headingId;
    heading.closest('section')?.scrollIntoView({ block: 'start' });
    heading.setAttribute('tabindex', '-1');
    heading.focus({ preventScroll: true });
    setCurrent(headingId);
  };

  return (
    <nav class="settings-sections" aria-label={t.settings.sections}>
      <ul>
        {sections.map(({ headingId, label }) => (
          <li key={headingId}>
            <a
              href={`#${headingId}`}
              data-section={headingId}
              data-label={label(t)}
              aria-current={current === headingId ? 'location' : undefined}
              onClick={(event) => {
                // The hash belongs to the router: scroll here instead of navigating.
                event.preventDefault();
                go(headingId);
              }}
            >
              <span>{label(t)}</span>
            </a>
          </li>
        ))}
      </ul>
    </nav>
  );
}
