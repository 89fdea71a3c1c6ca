// The words of the notification at the end of an Upload press: "3 uploaded,
// links copied" when all went up, "2 of 5 failed" when some did not.
import type { Texts } from '../texts';

export interface PressCounts {
  total: number;
  uploaded: number;
  /** Links that went to the clipboard. */
  copied: number;
}

export function batchNotice({ total, uploaded, copied }: PressCounts, texts: Texts): { title: string; body: string } {
  const t = texts.quick.notify;
  const failed = total - uploaded;
  let body: string;
  if (failed > 0) body = t.failed.replace('{failed}', String(failed)).replace('{total}', String(total));
  else body = (copied > 0 ? t.uploadedCopied : t.uploaded).replace('{count}', String(uploaded));
  return { title: 'Skiff', body };
}
