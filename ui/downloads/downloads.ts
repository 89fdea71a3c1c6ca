// Downloads started from the Browse screen, shown as rows on the Transfer
// screen: each object's progress from the engine's `download-progress`
// reports, its end from the report or from the call itself, whichever comes
// first. A few objects download at a time; the rest wait their turn.
import { type Signal, signal } from '@preact/signals';
import type { Bridge, Unlisten } from '../bridge/bridge';

export const DOWNLOAD_PROGRESS = 'download-progress';
const AT_ONCE = 3;

export interface DownloadRow {
  id: string;
  key: string;
  path: string;
  state: 'waiting' | 'running' | 'success' | 'cancelled' | 'error';
  bytes: number;
  total: number;
  message: string;
  /** Refused before any request: the key names no file inside the chosen folder (see keyPath.ts). */
  refused?: boolean;
}

export interface Downloads {
  rows: Signal<ReadonlyMap<string, DownloadRow>>;
  /** Runs `download` for each entry, AT_ONCE at a time; settles when all have ended. */
  start(entries: ReadonlyArray<{ key: string; path: string }>, download: (key: string, path: string, id: string) => Promise<void>): Promise<void>;
  /** Rows, failed from the start, for keys that are downloaded nowhere. */
  refuse(keys: readonly string[]): void;
  /** A `download-progress` payload; reports of downloads not started here (thumbnails) are ignored. */
  report(payload: unknown): void;
  /** The rows that will not change any more are taken away. */
  clearFinished(): void;
}

const finished = (row: DownloadRow) => row.state === 'success' || row.state === 'cancelled' || row.state === 'error';

const numberIn = (source: Record<string, unknown>, names: string[]) => {
  for (const name of names) if (typeof source[name] === 'number') return source[name] as number;
  return undefined;
};

let started = 0;
const newId = () => `download-${Date.now().toString(36)}-${(started += 1)}`;

export function createDownloads(): Downloads {
  const rows = signal<ReadonlyMap<string, DownloadRow>>(new Map());
  const update = (id: string, change: (row: DownloadRow) => DownloadRow | null) => {
    const row = rows.peek().get(id);
    const next = row && change(row);
    if (!next || next === row) return;
    rows.value = new Map(rows.peek()).set(id, next);
  };

  const report = (payload: unknown) => {
    if (typeof payload !== 'object' || payload === null) return;
    const { id, fileId, status } = payload as { id?: unknown; fileId?: unknown; status?: unknown };
    const which = typeof id === 'string' ? id : typeof fileId === 'string' ? fileId : null;
    if (which === null) return;
    update(which, (row) => {
      if (finished(row)) return null;
      if (status === 'success' || status === 'cancelled') return { ...row, state: status, bytes: row.total || row.bytes };
      if (typeof status !== 'object' || status === null) return null;
      if ('error' in status) {
        const error = (status as { error: { message?: unknown } | string }).error;
        return { ...row, state: 'error', message: typeof error === 'string' ? error : String(error?.message ?? '') };
      }
      const numbers = Object.values(status)[0];
      if (typeof numbers !== 'object' || numbers === null) return null;
      const values = numbers as Record<string, unknown>;
      return {
        ...row,
        state: 'running',
        bytes: numberIn(values, ['bytesDownloaded', 'bytes', 'bytesDone']) ?? row.bytes,
        total: numberIn(values, ['totalBytes', 'total']) ?? row.total,
      };
    });
  };

  return {
    rows,
    report,
    async start(entries, download) {
      const queued = entries.map(({ key, path }) => ({ id: newId(), key, path }));
      const next = new Map(rows.peek());
      for (const { id, key, path } of queued)
        next.set(id, { id, key, path, state: 'waiting', bytes: 0, total: 0, message: '' });
      rows.value = next;
      const run = async () => {
        for (let entry = queued.shift(); entry; entry = queued.shift()) {
          const { id, key, path } = entry;
          update(id, (row) => (row.state === 'waiting' ? { ...row, state: 'running' } : null));
          try {
            await download(key, path, id);
            update(id, (row) => (finished(row) ? null : { ...row, state: 'success', bytes: row.total || row.bytes }));
          } catch (err) {
            const message = typeof err === 'string' ? err : err instanceof Error ? err.message : String(err);
            update(id, (row) => (finished(row) ? null : { ...row, state: 'error', message }));
          }
        }
      };
      await Promise.all(Array.from({ length: Math.min(AT_ONCE, queued.length) }, run));
    },
    refuse(keys) {
      if (keys.length === 0) return;
      const next = new Map(rows.peek());
      for (const key of keys) {
        const id = newId();
        next.set(id, { id, key, path: '', state: 'error', bytes: 0, total: 0, message: '', refused: true });
      }
      rows.value = next;
    },
    clearFinished() {
      rows.value = new Map([...rows.peek()].filter(([, row]) => !finished(row)));
    },
  };
}

/** The one list of the program's downloads. */
export const downloads = createDownloads();

export function listenDownloads(listen: Bridge['listen']): Unlisten {
  return listen(DOWNLOAD_PROGRESS, (payload) => downloads.report(payload));
}
