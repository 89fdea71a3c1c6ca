// The paste shortcut of the Upload screen.

/** Fields where Control+V pastes as usual. */
function isTextField(target: EventTarget | null): boolean {
  if (typeof HTMLElement === 'undefined' || !(target instanceof HTMLElement)) return false;
  if (target.isContentEditable || target instanceof HTMLTextAreaElement) return true;
  if (!(target instanceof HTMLInputElement)) return false;
  return ['text', 'search', 'url', 'tel', 'email', 'password', 'number'].includes(target.type);
}

/** Control or Command with a lower-case "v", outside text fields. Shift gives "V" and does not count. */
export function isPasteShortcut(e: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'target'>): boolean {
  return e.key === 'v' && (e.ctrlKey || e.metaKey) && !isTextField(e.target);
}
