// A key press as the shortcut field records it, in Qt's portable form
// ("Ctrl+Alt+U"), which the shell reads with QKeySequence. Keys are taken by
// their place on the keyboard (`code`), so the chord does not change with the
// keyboard layout or with Shift. A press of a modifier alone records nothing.

/** The key part of a chord for a `KeyboardEvent.code`; null for keys a global shortcut cannot use. */
export function keyName(code: string): string | null {
  let match = /^Key([A-Z])$/.exec(code) ?? /^Digit([0-9])$/.exec(code);
  if (match) return match[1];
  match = /^F([1-9]|1[0-9]|2[0-4])$/.exec(code);
  if (match) return code;
  if (code === 'Space') return 'Space';
  if (code === 'PrintScreen') return 'Print';
  return null;
}

export function chordText(e: Pick<KeyboardEvent, 'code' | 'ctrlKey' | 'altKey' | 'shiftKey' | 'metaKey'>): string | null {
  const key = keyName(e.code);
  if (key === null) return null;
  const parts: string[] = [];
  if (e.ctrlKey) parts.push('Ctrl');
  if (e.altKey) parts.push('Alt');
  if (e.shiftKey) parts.push('Shift');
  if (e.metaKey) parts.push('Meta');
  parts.push(key);
  return parts.join('+');
}
