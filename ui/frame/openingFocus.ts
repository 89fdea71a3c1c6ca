// Where the typing goes when a dialog or a panel opens. The focus is placed
// while the opening is committed, before the first frame that shows it: a
// click or a key that comes as soon as the user sees the dialog must land
// where the user put it, not be moved by a focus that arrives a frame later.
import type { RefObject } from 'preact';
import { useLayoutEffect } from 'preact/hooks';

/** Whether the user already has the focus on something of `scope` other than the scope itself. */
function userIsInside(scope: Element | null): boolean {
  const at = document.activeElement;
  return scope !== null && at !== null && at !== scope && scope.contains(at);
}

/**
 * Focuses `target` (and selects its text with `select`) when the component
 * mounts, or each time `open` becomes true. Left alone when the focus is
 * already on another control of the same dialog.
 */
export function useOpeningFocus(target: RefObject<HTMLElement | null>, { select = false, open = true } = {}): void {
  useLayoutEffect(() => {
    const element = target.current;
    if (!open || !element) return;
    if (userIsInside(element.closest('[role="dialog"]'))) return;
    element.focus();
    if (select && (element instanceof HTMLInputElement || element instanceof HTMLTextAreaElement)) element.select();
  }, [open]);
}
