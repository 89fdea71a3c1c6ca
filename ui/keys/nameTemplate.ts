// Name templates: the remote name of a new queue item made from a pattern
// such as "{year}/{month}/{md5:8}.{ext}". A template is read once into parts;
// reading refuses anything in braces that is not a known placeholder.

export type HashAlgorithm = 'md5' | 'sha256';

export type Part =
  | { kind: 'text'; text: string }
  | { kind: 'year' | 'month' | 'day' | 'hour' | 'minute' | 'second' | 'millisecond' | 'timestamp' }
  | { kind: 'dir' | 'name' | 'ext' | 'uuid' }
  | { kind: 'random'; length: number }
  | { kind: 'hash'; algorithm: HashAlgorithm; length: number };

export type TemplateCheck = { ok: true; parts: Part[] } | { ok: false; placeholder: string };

/** Keeps today's names: the folder path, the name, and the extension after a dot when there is one. */
export const DEFAULT_NAME_TEMPLATE = '{dir}{name}.{ext}';

const SIMPLE = new Set(['year', 'month', 'day', 'hour', 'minute', 'second', 'millisecond', 'timestamp', 'dir', 'name', 'ext', 'uuid']);
const HEX_DIGITS: Record<HashAlgorithm, number> = { md5: 32, sha256: 64 };
const MAX_RANDOM = 64;

function placeholder(inner: string): Part | null {
  if (SIMPLE.has(inner)) return { kind: inner } as Part;
  const [name, count, ...rest] = inner.split(':');
  if (rest.length > 0) return null;
  if (name === 'md5' || name === 'sha256') {
    if (count === undefined) return { kind: 'hash', algorithm: name, length: HEX_DIGITS[name] };
    const length = /^[1-9]\d*$/.test(count) ? Number(count) : 0;
    return length >= 1 && length <= HEX_DIGITS[name] ? { kind: 'hash', algorithm: name, length } : null;
  }
  if (name === 'random' && count !== undefined && /^[1-9]\d*$/.test(count) && Number(count) <= MAX_RANDOM)
    return { kind: 'random', length: Number(count) };
  return null;
}

export function parseTemplate(template: string): TemplateCheck {
  const parts: Part[] = [];
  let at = 0;
  while (at < template.length) {
    const open = template.indexOf('{', at);
    const close = template.indexOf('}', at);
    if (open < 0 && close < 0) {
      parts.push({ kind: 'text', text: template.slice(at) });
      break;
    }
    // A "}" before any "{" is a stray brace.
    if (open < 0 || (close >= 0 && close < open)) return { ok: false, placeholder: template.slice(at, close + 1) };
    if (open > at) parts.push({ kind: 'text', text: template.slice(at, open) });
    const end = template.indexOf('}', open);
    if (end < 0) return { ok: false, placeholder: template.slice(open) };
    const part = placeholder(template.slice(open + 1, end));
    if (!part) return { ok: false, placeholder: template.slice(open, end + 1) };
    parts.push(part);
    at = end + 1;
  }
  return { ok: true, parts };
}

/** The hashes a template needs, so that they are worked out only when used. */
export function hashesUsed(parts: readonly Part[]): HashAlgorithm[] {
  const used = new Set<HashAlgorithm>();
  for (const part of parts) if (part.kind === 'hash') used.add(part.algorithm);
  return [...used];
}

export interface NameValues {
  /** The folder path inside a dropped folder, with its trailing "/"; empty otherwise. */
  dir: string;
  /** The file name without its extension. */
  name: string;
  /** The extension without the dot; empty when there is none. */
  ext: string;
  /** When the item was made, in local time. */
  at: Date;
  /** Lower-case hex digests of the item's bytes, for the algorithms the template uses. */
  hashes: Partial<Record<HashAlgorithm, string>>;
  uuid: () => string;
  /** `length` characters from [a-z0-9]. */
  random: (length: number) => string;
}

const pad = (n: number, width = 2) => String(n).padStart(width, '0');

function value(part: Exclude<Part, { kind: 'text' }>, v: NameValues): string {
  switch (part.kind) {
    case 'year':
      return pad(v.at.getFullYear(), 4);
    case 'month':
      return pad(v.at.getMonth() + 1);
    case 'day':
      return pad(v.at.getDate());
    case 'hour':
      return pad(v.at.getHours());
    case 'minute':
      return pad(v.at.getMinutes());
    case 'second':
      return pad(v.at.getSeconds());
    case 'millisecond':
      return pad(v.at.getMilliseconds(), 3);
    case 'timestamp':
      return String(v.at.getTime());
    case 'dir':
      return v.dir;
    case 'name':
      return v.name;
    case 'ext':
      return v.ext;
    case 'uuid':
      return v.uuid();
    case 'random':
      return v.random(part.length);
    case 'hash':
      return (v.hashes[part.algorithm] ?? '').slice(0, part.length);
  }
}

/** The name the parts give; a "." right before an empty {ext} is left out with it. */
export function applyTemplate(parts: readonly Part[], values: NameValues): string {
  let out = '';
  parts.forEach((part, i) => {
    if (part.kind === 'text') {
      const next = parts[i + 1];
      const text = next?.kind === 'ext' && values.ext === '' && part.text.endsWith('.') ? part.text.slice(0, -1) : part.text;
      out += text;
    } else out += value(part, values);
  });
  return out;
}

const ALPHABET = 'abcdefghijklmnopqrstuvwxyz0123456789';

/** Random characters from [a-z0-9], each equally likely (bytes that would bias the choice are drawn again). */
export function randomText(
  length: number,
  fill: (bytes: Uint8Array<ArrayBuffer>) => void = (b) => crypto.getRandomValues(b),
): string {
  let out = '';
  const bytes = new Uint8Array(length * 2);
  const limit = 256 - (256 % ALPHABET.length);
  while (out.length < length) {
    fill(bytes);
    for (const byte of bytes) if (byte < limit && out.length < length) out += ALPHABET[byte % ALPHABET.length];
  }
  return out;
}

/** Folder, name and extension of a remote path such as "photos/sub/b.jpg". */
export function splitPath(path: string): Pick<NameValues, 'dir' | 'name' | 'ext'> {
  const slash = path.lastIndexOf('/');
  const dir = path.slice(0, slash + 1);
  const file = path.slice(slash + 1);
  const dot = file.lastIndexOf('.');
  return dot > 0 ? { dir, name: file.slice(0, dot), ext: file.slice(dot + 1) } : { dir, name: file, ext: '' };
}
