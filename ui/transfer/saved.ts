// The saving of a prepared picture, and the options an animation was sent
// without, as its Transfer row shows them.
import type { UploadProgress } from '../state/types';
import type { Texts } from '../texts';
import { sizeText } from '../texts/formats';

/** "saved 1.20 MB"; empty when the picture was not prepared or did not get smaller. */
export function savedText(record: UploadProgress, texts: Texts): string {
  const saved = record.savedBytes;
  if (typeof saved !== 'number' || !Number.isFinite(saved) || saved <= 0) return '';
  return texts.images.saved.replace('{size}', sizeText(saved));
}

/** "animation kept: scaling, WebP not applied"; empty for any other item. */
export function animationText(record: UploadProgress, texts: Texts): string {
  const names = texts.images.animationOptions as Record<string, string>;
  const options = (record.animationNotApplied ?? []).filter((option) => option in names).map((option) => names[option]);
  return options.length === 0 ? '' : texts.images.animation.replace('{options}', options.join(texts.images.optionSeparator));
}
