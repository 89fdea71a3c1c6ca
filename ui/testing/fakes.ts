// Stand-ins for the native side in unit tests: an event source shaped like the
// bridge's `listen`, and an in-memory database with the store's semantics.
import type { Bridge } from '../bridge/bridge';
import type { Database } from '../state/db';
import type { BucketRecord, HistoryRecord, InterruptedUpload, SettingsRecord } from '../state/types';

export function fakeEvents() {
  const handlers = new Map<string, Array<(payload: unknown) => void>>();
  const subscribed: string[] = [];
  const listen: Bridge['listen'] = (event, handler) => {
    subscribed.push(event);
    const list = handlers.get(event) ?? [];
    const entry = (p: unknown) => handler(p as never);
    list.push(entry);
    handlers.set(event, list);
    return () => {
      const at = list.indexOf(entry);
      if (at >= 0) list.splice(at, 1);
    };
  };
  const emit = (event: string, payload: unknown) => (handlers.get(event) ?? []).slice().forEach((h) => h(payload));
  const count = (event: string) => handlers.get(event)?.length ?? 0;
  return { listen, emit, subscribed, count };
}

export function memoryDb() {
  const settings: { record?: SettingsRecord } = {};
  const history = new Map<string, HistoryRecord>();
  const buckets = new Map<number, BucketRecord>();
  const uploads = new Map<string, InterruptedUpload>();
  const calls: string[] = [];
  let counter = 0;
  const clone = <T>(v: T): T => JSON.parse(JSON.stringify(v)) as T;
  const db: Database = {
    buckets: {
      list: async () => [...buckets.values()].map(clone),
      get: async (id) => (buckets.has(id) ? clone(buckets.get(id)!) : undefined),
      put: async (record) => {
        const id = record.id ?? ++counter;
        counter = Math.max(counter, id);
        buckets.set(id, clone({ ...record, id }));
        return id;
      },
      delete: async (id) => void buckets.delete(id),
    },
    history: {
      put: async (record) => {
        calls.push(`history.put ${record.fileId}`);
        history.set(record.fileId, clone(record));
      },
      count: async () => history.size,
      page: async (skip, take) =>
        [...history.values()]
          .sort((a, b) => b.timestamp - a.timestamp || (a.fileId < b.fileId ? 1 : -1))
          .slice(skip, skip + take),
    },
    uploads: {
      list: async () => [...uploads.values()].map(clone),
      delete: async (fileId) => {
        calls.push(`uploads.delete ${fileId}`);
        uploads.delete(fileId);
      },
    },
    settings: {
      get: async () => {
        calls.push('settings.get');
        return settings.record ? clone(settings.record) : undefined;
      },
      put: async (record) => {
        calls.push('settings.put');
        settings.record = clone(record);
      },
    },
  };
  return { db, settings, history, buckets, uploads, calls };
}

/** Lets pending promise callbacks run. */
export const flush = () => new Promise<void>((resolve) => setTimeout(resolve, 0));
