import { describe, expect, it } from 'vitest';
import { chordText } from './chord';

const press = (code: string, mods: Partial<Record<'ctrlKey' | 'altKey' | 'shiftKey' | 'metaKey', boolean>> = {}) => ({
  code, ctrlKey: false, altKey: false, shiftKey: false, metaKey: false, ...mods,
});

describe('the chord recorded for a key press', () => {
  it.each([
    [press('KeyU', { ctrlKey: true, altKey: true }), 'Ctrl+Alt+U'],
    [press('KeyU', { ctrlKey: true, altKey: true, shiftKey: true, metaKey: true }), 'Ctrl+Alt+Shift+Meta+U'],
    [press('Digit5', { metaKey: true }), 'Meta+5'],
    [press('F12'), 'F12'],
    [press('F24', { shiftKey: true }), 'Shift+F24'],
    [press('PrintScreen'), 'Print'],
    [press('Space', { ctrlKey: true }), 'Ctrl+Space'],
    [press('KeyA'), 'A'], // recorded; the shell answers that a lone letter cannot be global
    [press('ControlLeft', { ctrlKey: true }), null],
    [press('F25'), null],
    [press('Numpad5', { ctrlKey: true }), null],
    [press('Enter', { ctrlKey: true }), null],
  ])('%j gives %j', (event, chord) => {
    expect(chordText(event)).toBe(chord);
  });
});
