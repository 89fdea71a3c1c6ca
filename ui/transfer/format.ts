// How a progress record reads on the Transfer screen: its kind, the progress
// line of a running item, and the local date and time of a finished one.
import { isRunning } from '../frame/status';
import type { UploadingStatus, UploadProgress } from '../state/types';
import type { Texts } from '../texts';
import { engineText } from '../texts/engineTexts';
import { formatMB, localDateTime } from '../texts/formats';

export type RowKind = 'running' | 'success' | 'error' | 'cancelled' | 'waiting';

export function rowKind(status: unknown): RowKind {
  if (isRunning(status)) return 'running';
  if (status === 'success') return 'success';
  if (status === 'cancelled') return 'cancelled';
  if (typeof status === 'object' && status !== null && 'error' in status) return 'error';
  // Any other value a newer engine might send.
  return 'waiting';
}

/** The whole part of progress × 100; 0.29 reads 29 although 0.29 × 100 is 28.999… in binary. */
export function wholePercent(progress: number): number {
  if (!Number.isFinite(progress) || progress <= 0) return 0;
  return Math.floor(Number((progress * 100).toPrecision(12)));
}

/** "45% - 1.23MB / 2.50MB - 0.50MB/s"; the speed part only when the speed is above 0. */
export function progressLine({ uploading }: UploadingStatus, texts: Texts): string {
  const { progress, bytesUploaded, totalBytes, speed } = uploading;
  let line = `${wholePercent(progress)}% - ${formatMB(bytesUploaded)}MB / ${formatMB(totalBytes)}MB`;
  if (typeof speed === 'number' && speed > 0) line += ` - ${formatMB(speed)}${texts.fileUploader.uploadStatus.speed}`;
  return line;
}

/** The bar's filled share in percent, kept within the bar. */
export function barWidth({ uploading }: UploadingStatus): number {
  const percent = uploading.progress * 100;
  return Number.isFinite(percent) ? Math.min(100, Math.max(0, percent)) : 0;
}

/** The report's moment in local time, in the system's regional format whatever the program's language. */
export function localTime(timestamp: number): string {
  return localDateTime(timestamp * 1000);
}

/** The engine's own text of a failed row, as it reported it; "" for any other row. */
export function errorMessage(record: UploadProgress): string {
  const status = record.status as { error?: { message?: unknown } } | null;
  const message = typeof status === 'object' && status !== null ? status.error?.message : undefined;
  return typeof message === 'string' ? message : '';
}

/** The status text of a finished row: "Upload Failed:" runs straight into the message, in the program's language. */
export function finishedText(record: UploadProgress, kind: Exclude<RowKind, 'running'>, texts: Texts): string {
  const t = texts.fileUploader.uploadStatus;
  switch (kind) {
    case 'success':
      return t.uploadComplete;
    case 'error':
      return `${t.uploadFailed}${engineText(texts, errorMessage(record))}`;
    case 'cancelled':
      return t.cancelled;
    default:
      return t.waiting;
  }
}
