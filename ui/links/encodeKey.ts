// Object keys as they go into a link: every path segment percent-encoded the
// way RFC 3986 asks, so that "#", "?", "%" or a blank in a key cannot cut or
// change the link, and "." or ".." segments are not resolved away by browsers.

const UNRESERVED = /[A-Za-z0-9\-._~]/;
const utf8 = new TextEncoder();

function encodeSegment(segment: string): string {
  if (segment === '.') return '%2E';
  if (segment === '..') return '%2E%2E';
  let out = '';
  for (const byte of utf8.encode(segment)) {
    const char = String.fromCharCode(byte);
    out += byte < 0x80 && UNRESERVED.test(char) ? char : `%${byte.toString(16).toUpperCase().padStart(2, '0')}`;
  }
  return out;
}

/** The key with each "/"-separated segment encoded; the slashes, empty segments included, stay. */
export function encodeObjectKey(key: string): string {
  return key.split('/').map(encodeSegment).join('/');
}

/** The public link of an object: the bucket's public URL, "/", the encoded key. */
export function publicLink(publicUrl: string, key: string): string {
  return `${publicUrl}/${encodeObjectKey(key)}`;
}
