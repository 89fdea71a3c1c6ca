// The scroll position and height of a scrolling panel, for screens that draw
// only the rows in view.
import type { RefObject } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';

type View = { top: number; height: number };

/** Follows `el` until the returned function is called. */
function follow(el: HTMLElement, setView: (change: (old: View) => View) => void): () => void {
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
}

/** The panel's scroll position and height, followed as they change. */
export function usePanelView(panel: RefObject<HTMLDivElement | null>) {
  const [view, setView] = useState<View>({ top: 0, height: window.innerHeight });
  const followed = useRef<{ el: HTMLDivElement; stop: () => void } | null>(null);
  // After every drawing: the panel may be drawn later than the screen (Browse
  // draws it once a bucket is open) or be drawn anew.
  useEffect(() => {
    const el = panel.current;
    if (followed.current?.el === el) return;
    followed.current?.stop();
    followed.current = el ? { el, stop: follow(el, setView) } : null;
  });
  useEffect(() => () => followed.current?.stop(), []);
  return view;
}
