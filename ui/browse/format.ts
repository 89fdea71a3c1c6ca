// Sizes and dates as the Browse rows show them.

const UNITS = ['B', 'KB', 'MB', 'GB', 'TB'];

/** "0 B", "999 B", "1.5 KB", "12 MB": three significant figures at most, powers of 1,024. */
export function sizeText(bytes: number): string {
  if (!Number.isFinite(bytes) || bytes < 1024) return `${Math.max(0, Math.floor(bytes || 0))} B`;
  let value = bytes;
  let unit = 0;
  while (value >= 1024 && unit < UNITS.length - 1) {
    value /= 1024;
    unit += 1;
  }
  const shown = value >= 100 ? Math.round(value).toString() : value >= 10 ? value.toFixed(1) : value.toFixed(2);
  return `${Number(shown)} ${UNITS[unit]}`;
}

/** The local date and time of a listing's lastModified (ISO text, or seconds or milliseconds since the epoch). */
export function dateText(lastModified: string | number, locale: string): string {
  const time = typeof lastModified === 'number' ? (lastModified < 1e12 ? lastModified * 1000 : lastModified) : Date.parse(lastModified);
  if (!Number.isFinite(time)) return '';
  return new Date(time).toLocaleString(locale === 'en' ? 'en-GB' : 'zh-CN', { dateStyle: 'medium', timeStyle: 'short' });
}
