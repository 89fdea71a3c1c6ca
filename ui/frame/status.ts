// What an upload report's status says of its item.

/** The running form is an object whose member `uploading` carries the numbers. */
export function isRunning(status: unknown): boolean {
  return typeof status === 'object' && status !== null && 'uploading' in status;
}

/** An error report whose upload the engine kept for Resume. */
export function isKept(status: unknown): boolean {
  if (typeof status !== 'object' || status === null || !('error' in status)) return false;
  const { error } = status as { error: unknown };
  return typeof error === 'object' && error !== null && (error as { resumable?: unknown }).resumable === true;
}
