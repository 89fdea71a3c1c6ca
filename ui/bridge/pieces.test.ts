import { describe, expect, it } from 'vitest';
import { jsonPieces } from './pieces';

const item = (n: number) => ({ id: `f-${n}`, type: 'text', source: { fileContent: `文${'x'.repeat(n % 7)}"\\` } });

describe('jsonPieces', () => {
  it.each([
    ['no members', {}],
    ['plain members', { bucketName: 'b', n: 1, flag: false, none: null, nested: { a: [1, 2] } }],
    ['left-out members', { a: undefined, f: () => 1, b: 'kept' }],
    ['arrays of one or none', { files: [], one: [item(1)] }],
    ['elements JSON cannot hold', { files: [1, undefined, () => 2, Symbol('s'), 'x'] }],
    ['several arrays among members', { a: 'first', files: Array.from({ length: 40 }, (_, n) => item(n)), more: [[1], [2]], z: 'last' }],
    ['an array itself', [1, 2, 3]],
    ['null', null],
    ['a text', 'x'],
    ['a number', 7],
  ])('joined, equal JSON.stringify: %s', (_name, args) => {
    // Callers in plain JavaScript may pass anything where an object is expected.
    const pieces = [...jsonPieces(args as object, 64)];
    expect(pieces.join('')).toBe(JSON.stringify(args));
  });

  it('cuts only between elements, near the given size', () => {
    const args = { bucketName: 'b', files: Array.from({ length: 200 }, (_, n) => item(n)) };
    const pieces = [...jsonPieces(args, 1000)];
    expect(pieces.length).toBeGreaterThan(5);
    const longest = Math.max(...args.files.map((f) => JSON.stringify(f).length));
    for (const piece of pieces.slice(0, -1)) {
      expect(piece.length).toBeGreaterThanOrEqual(1000);
      expect(piece.length).toBeLessThan(1000 + longest + 2);
    }
    // Each element is whole within one piece.
    const elements = args.files.map((f) => JSON.stringify(f));
    let at = 0;
    for (const piece of pieces) for (const e of elements.slice(at)) if (piece.includes(e)) at += 1;
    expect(at).toBe(elements.length);
  });

  it('writes a call that fits in one piece in one step', () => {
    const args = { files: [item(1), item(2)], bucketName: 'b' };
    expect([...jsonPieces(args)]).toEqual([JSON.stringify(args)]);
  });
});
