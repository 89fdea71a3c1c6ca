// Large call arguments as JSON text in pieces. A batch of 10,000 text items is
// tens of megabytes: written in one go, it holds the page (and the shell, which
// reads each message whole) for a second. Elements of top-level arrays are
// written a few at a time, so each step is short and the pieces together are
// exactly what JSON.stringify would give.

/** About how many characters one piece holds: a few milliseconds to write and to read. */
export const PIECE_CHARS = 512 * 1024;

// An element JSON cannot hold becomes null, as JSON.stringify does in arrays.
const element = (value: unknown): string => JSON.stringify(value) ?? 'null';

/**
 * The JSON text of `args`, in pieces of about `pieceChars` characters (the
 * last may be shorter, one element may make a piece longer). A call that
 * fits in one piece is written in one step, as JSON.stringify would.
 */
export function* jsonPieces(args: object, pieceChars = PIECE_CHARS): Generator<string> {
  // Anything but an object with arrays among its members (null, a text, a number) is written at once.
  const members = typeof args === 'object' && args !== null && !Array.isArray(args) ? Object.values(args) : [];
  if (!members.some((v) => Array.isArray(v) && v.length > 1)) {
    yield JSON.stringify(args);
    return;
  }
  let piece = '{';
  let firstMember = true;
  for (const [name, value] of Object.entries(args)) {
    const written = Array.isArray(value) ? '' : JSON.stringify(value);
    if (written === undefined) continue; // functions and undefined are left out, as JSON.stringify does
    piece += `${firstMember ? '' : ','}${JSON.stringify(name)}:`;
    firstMember = false;
    if (!Array.isArray(value)) {
      piece += written;
      continue;
    }
    piece += '[';
    for (let at = 0; at < value.length; at++) {
      piece += (at === 0 ? '' : ',') + element(value[at]);
      if (piece.length >= pieceChars) {
        yield piece;
        piece = '';
      }
    }
    piece += ']';
  }
  yield `${piece}}`;
}
