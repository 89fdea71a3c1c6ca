// Stand-ins for the native side in unit tests: an event source shaped like the
// bridge's `listen`, and an in-memory database with the store's semantics.
import type { Bridge } from '../bridge/bridge';
import type { Database } from '../state/db';
import type { HistoryFilter } from '../state/db';
import type { BucketRecord, HistoryRecord, InterruptedUpload, RetrySource, SettingsRecord } from '../state/types';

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

/** The store's filter: the tab's outcome and a case-insensitive substring of the key. */
function matching({ tab = 'all', query = '' }: HistoryFilter = {}) {
  return (record: HistoryRecord) => {
    const failed = record.status === 'cancelled' || (typeof record.status === 'object' && 'error' in record.status);
    if (tab === 'completed' && record.status !== 'success') return false;
    if (tab === 'failed' && !failed) return false;
    return record.filename.toLowerCase().includes(query.toLowerCase());
  };
}

export function memoryDb() {
  const settings: { record?: SettingsRecord } = {};
  const history = new Map<string, HistoryRecord>();
  const sources = new Map<string, RetrySource>();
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
      put: async (record, source) => {
        calls.push(`history.put ${record.fileId}`);
        history.set(record.fileId, clone(record));
        if (source) sources.set(record.fileId, clone(source));
      },
      putMany: async (entries) => {
        calls.push(`history.putMany ${entries.map(({ record }) => record.fileId).join(' ')}`);
        for (const { record, source } of entries) {
          history.set(record.fileId, clone(record));
          if (source) sources.set(record.fileId, clone(source));
        }
      },
      count: async (filter) => [...history.values()].filter(matching(filter)).length,
      page: async (skip, take, filter) =>
        [...history.values()]
          .filter(matching(filter))
          .sort((a, b) => b.timestamp - a.timestamp || (a.fileId < b.fileId ? 1 : -1))
          .slice(skip, skip + take),
      source: async (fileId) => (sources.has(fileId) ? clone(sources.get(fileId)!) : undefined),
      delete: async (fileId) => {
        calls.push(`history.delete ${fileId}`);
        history.delete(fileId);
        sources.delete(fileId);
      },
      clear: async () => {
        calls.push('history.clear');
        history.clear();
        sources.clear();
      },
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
  return { db, settings, history, sources, buckets, uploads, calls };
}

/** Lets pending promise callbacks run. */
export const flush = () => new Promise<void>((resolve) => setTimeout(resolve, 0));
