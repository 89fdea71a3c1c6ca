// Dates as the Browse rows show them; sizes read as on every screen (texts/formats).
import { localDateTime } from '../texts/formats';

/** The local date and time of a listing's lastModified (ISO text, or seconds or milliseconds since the epoch). */
export function dateText(lastModified: string | number): string {
  const time = typeof lastModified === 'number' ? (lastModified < 1e12 ? lastModified * 1000 : lastModified) : Date.parse(lastModified);
  if (!Number.isFinite(time)) return '';
  return localDateTime(time);
}
