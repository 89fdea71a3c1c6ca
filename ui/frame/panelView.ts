// The scroll position and height of a scrolling panel, for screens that draw
// only the rows in view.
import type { RefObject } from 'preact';
import { useEffect, useState } from 'preact/hooks';

/** The panel's scroll position and height, followed as they change. */
export function usePanelView(panel: RefObject<HTMLDivElement | null>) {
  const [view, setView] = useState({ top: 0, height: window.innerHeight });
  useEffect(() => {
    const el = panel.current;
    if (!el) return;
    const update = () =>
      setView((old) =>
        old.top === el.scrollTop && old.height === el.clientHeight ? old : { top: el.scrollTop, height: el.clientHeight },
      );
    update();
    el.addEventListener('scroll', update, { passive: true });
    const resized = new ResizeObserver(update);
    resized.observe(el);
    return () => {
      el.removeEventListener('scroll', update);
      resized.disconnect();
    };
  }, [panel]);
  return view;
}
