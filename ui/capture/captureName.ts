// The object key of a capture: the capture name template filled in for the
// moment it was taken, with {name} "capture", {ext} "png" and the hashes of
// the picture's bytes. A template that does not read gives the default one.
import { hashBytes } from '../keys/naming';
import { type Part, applyTemplate, hashesUsed, parseTemplate, randomText } from '../keys/nameTemplate';
import { DEFAULT_CAPTURE_TEMPLATE } from './captureSettings';

export function captureName(
  template: string,
  at: Date,
  bytes: () => Uint8Array,
  uuid: () => string = () => crypto.randomUUID(),
): string {
  const checked = parseTemplate(template);
  const parts = checked.ok ? checked.parts : (parseTemplate(DEFAULT_CAPTURE_TEMPLATE) as { parts: Part[] }).parts;
  const hashes: Record<string, string> = {};
  for (const algorithm of hashesUsed(parts)) hashes[algorithm] = hashBytes(algorithm, bytes());
  const name = applyTemplate(parts, { dir: '', name: 'capture', ext: 'png', at, hashes, uuid, random: randomText });
  return name !== '' ? name : captureName(DEFAULT_CAPTURE_TEMPLATE, at, bytes, uuid);
}
