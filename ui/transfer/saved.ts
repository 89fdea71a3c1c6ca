// The saving of a prepared picture as its Transfer row shows it.
import type { UploadProgress } from '../state/types';
import type { Texts } from '../texts';

/** Bytes in B, KB or MB (of 1,024), one decimal above bytes. */
export function sizeText(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1_048_576) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / 1_048_576).toFixed(1)} MB`;
}

/** "saved 1.2 MB"; empty when the picture was not prepared or did not get smaller. */
export function savedText(record: UploadProgress, texts: Texts): string {
  const saved = record.savedBytes;
  if (typeof saved !== 'number' || !Number.isFinite(saved) || saved <= 0) return '';
  return texts.images.saved.replace('{size}', sizeText(saved));
}
