// Stand-ins for what the intake reads, for its tests: a clipboard holding the
// given kinds, and the engine's get_file_details answered by hand.
import { expect, vi } from 'vitest';
import type { ClipboardReader, FileDetail, FileListing } from '../queue/intake';

// A clipboard holding the given kinds; `failOn` makes that read fail.
export function clipboardWith(held: { text?: string; image?: string; files?: string[] }, failOn?: keyof ClipboardReader) {
  const reads: string[] = [];
  const answer = <T>(name: keyof ClipboardReader, value: T) => {
    reads.push(name);
    return name === failOn ? Promise.reject(new Error(`${name} broke`)) : Promise.resolve(value);
  };
  const clipboard: ClipboardReader = {
    hasText: () => answer('hasText', held.text !== undefined),
    readText: () => answer('readText', held.text ?? ''),
    hasImage: () => answer('hasImage', held.image !== undefined),
    readImage: () => answer('readImage', held.image ?? ''),
    hasFiles: () => answer('hasFiles', held.files !== undefined),
    readFiles: () => answer('readFiles', held.files ?? []),
  };
  return { clipboard, reads };
}

// get_file_details answered by hand, so tests decide the order of the answers;
// a bare list of files stands for a listing that skipped nothing.
export function manualEngine() {
  const calls: Array<{ path: string; resolve: (d: FileDetail[] | FileListing) => void; reject: (e: string) => void }> = [];
  const invoke = vi.fn(
    (command: string, args?: object) =>
      new Promise<FileListing>((resolve, reject) => {
        expect(command).toBe('get_file_details');
        expect(args).toMatchObject({ reportSkipped: true });
        calls.push({
          path: (args as { path: string }).path,
          resolve: (d) => resolve(Array.isArray(d) ? { files: d, skipped: [] } : d),
          reject,
        });
      }),
  ) as never;
  return { invoke, calls };
}
