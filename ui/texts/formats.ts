// Sizes and moments as every screen writes them, the same in both languages:
// a size in units of 1,024 bytes with two decimals (the way MB always reads),
// a moment in local time in the system's regional date and time format.

const UNITS = ['KB', 'MB', 'GB', 'TB'];
const KIB = 1024;
export const MIB = 1_048_576;

/**
 * Bytes in `unit` bytes with exactly two decimals, an exact half going up.
 * Counted in hundredths so that binary fractions such as 131,072 bytes
 * (0.125 MB) round the way they are written.
 */
function hundredthsOf(bytes: number, unit: number): number {
  // bytes × 100 stays an exact integer for any real file size, and dividing by
  // a power of two is exact, so only the floor rounds.
  return Math.floor((bytes * 100 + unit / 2) / unit);
}

const twoDecimals = (hundredths: number) => `${Math.floor(hundredths / 100)}.${String(hundredths % 100).padStart(2, '0')}`;

/** Bytes as MB (1,048,576 bytes) with exactly two decimals: "0.13" for 131,072 bytes. */
export function formatMB(bytes: number): string {
  if (!Number.isFinite(bytes) || bytes <= 0) return '0.00';
  return twoDecimals(hundredthsOf(bytes, MIB));
}

/** "0 B", "1023 B", "1.80 KB", "200.00 MB": whole bytes below 1 KB, then the largest unit below 1,024 with two decimals. */
export function sizeText(bytes: number): string {
  if (!Number.isFinite(bytes) || bytes < KIB) return `${Math.max(0, Math.floor(Number.isFinite(bytes) ? bytes : 0))} B`;
  let unit = 0;
  let size = KIB;
  // A value that would round up to 1024.00 reads as 1.00 of the next unit.
  while (unit < UNITS.length - 1 && hundredthsOf(bytes, size) >= 102_400) {
    unit += 1;
    size *= KIB;
  }
  return `${twoDecimals(hundredthsOf(bytes, size))} ${UNITS[unit]}`;
}

/** A moment (milliseconds since the epoch) in local time, in the system's regional format whatever the program's language. */
export function localDateTime(ms: number): string {
  return new Date(ms).toLocaleString();
}
