// An icon drawn as a copy of an SVG made once. Rows of the Transfer screen
// mount by the dozen while a batch runs, each with three or four icons;
// building each icon's SVG element by element was half of a row's cost, and
// setting it as markup costs a parse each time, while a copy costs almost nothing.
import type { LucideIcon } from 'lucide-preact';
import { render } from 'preact';

type Attach = (holder: HTMLElement | null) => void;

const made = new Map<LucideIcon, Map<number, Attach>>();

// One function per icon and size, so that the holder gets its copy once, when it mounts.
function attachFor(Icon: LucideIcon, size: number): Attach {
  const sizes = made.get(Icon) ?? new Map<number, Attach>();
  made.set(Icon, sizes);
  let attach = sizes.get(size);
  if (attach === undefined) {
    const holder = document.createElement('span');
    render(<Icon size={size} aria-hidden="true" />, holder);
    const original = holder.firstElementChild;
    attach = (target) => {
      if (target && original && !target.firstChild) target.appendChild(original.cloneNode(true));
    };
    sizes.set(size, attach);
  }
  return attach;
}

/** The icon, hidden from assistive technology: its button carries the name. */
export function StaticIcon({ icon, size = 16 }: { icon: LucideIcon; size?: number }) {
  return <span class="static-icon" ref={attachFor(icon, size)} />;
}
