// The local database "AppDatabase", kept by the shell in SQLite. Every
// operation is asynchronous and completes in the order it was asked for, so a
// read asked for before a write sees the value from before the write.
import type { BucketRecord, HistoryRecord, InterruptedUpload, RetrySource, SettingsRecord } from './types';

/** Which finished items a history read is for: a tab's outcome and a key search (case-insensitive substring). */
export interface HistoryFilter {
  tab?: 'all' | 'completed' | 'failed';
  query?: string;
}

export interface Database {
  buckets: {
    /** All records in key order. */
    list(): Promise<BucketRecord[]>;
    get(id: number): Promise<BucketRecord | undefined>;
    /** Inserts a record without `id` under the next number, or replaces the one with its `id`; answers the id. */
    put(record: BucketRecord): Promise<number>;
    delete(id: number): Promise<void>;
  };
  history: {
    /** Inserts or replaces the record with its `fileId`; a source is kept beside it (apart from page reads) for Retry. */
    put(record: HistoryRecord, source?: RetrySource): Promise<void>;
    /** Several records in one write: all of them or, on an error, none. */
    putMany(entries: ReadonlyArray<{ record: HistoryRecord; source?: RetrySource }>): Promise<void>;
    count(filter?: HistoryFilter): Promise<number>;
    /** Newest `timestamp` first (ties: `fileId` descending), skipping `skip`, at most `take`. */
    page(skip: number, take: number, filter?: HistoryFilter): Promise<HistoryRecord[]>;
    /** What the item was sent from, when it was kept. */
    source(fileId: string): Promise<RetrySource | undefined>;
    /** Removes one record and its source. */
    delete(fileId: string): Promise<void>;
    /** Removes every record: the history holds finished items only. */
    clear(): Promise<void>;
  };
  /** Multipart uploads the engine's journal keeps until they end; written by the shell, not the pages. */
  uploads: {
    /** Oldest first. */
    list(): Promise<InterruptedUpload[]>;
    /** Forgets the record (nothing is asked of the service). */
    delete(fileId: string): Promise<void>;
  };
  settings: {
    /** Record 1, if there is one. */
    get(): Promise<SettingsRecord | undefined>;
    /** Inserts or replaces record 1. */
    put(record: SettingsRecord): Promise<void>;
  };
}

/** Sends one store operation with its arguments; rejects with the store's error text. */
export type StoreCall = (operation: string, args?: object) => Promise<unknown>;

const orUndefined = <T>(value: unknown) => (value === null || value === undefined ? undefined : (value as T));

export function createDatabase(call: StoreCall): Database {
  return {
    buckets: {
      list: () => call('buckets.list') as Promise<BucketRecord[]>,
      get: (id) => call('buckets.get', { id }).then(orUndefined<BucketRecord>),
      put: (record) => call('buckets.put', { record }) as Promise<number>,
      delete: (id) => call('buckets.delete', { id }).then(() => undefined),
    },
    history: {
      put: (record, source) => call('history.put', source ? { record, source } : { record }).then(() => undefined),
      putMany: (entries) => call('history.putMany', { entries }).then(() => undefined),
      count: (filter = {}) => call('history.count', { ...filter }) as Promise<number>,
      page: (skip, take, filter = {}) => call('history.page', { skip, take, ...filter }) as Promise<HistoryRecord[]>,
      source: (fileId) => call('history.source', { fileId }).then(orUndefined<RetrySource>),
      delete: (fileId) => call('history.delete', { fileId }).then(() => undefined),
      clear: () => call('history.clear').then(() => undefined),
    },
    uploads: {
      list: () => call('uploads.list') as Promise<InterruptedUpload[]>,
      delete: (fileId) => call('uploads.delete', { fileId }).then(() => undefined),
    },
    settings: {
      get: () => call('settings.get').then(orUndefined<SettingsRecord>),
      put: (record) => call('settings.put', { record }).then(() => undefined),
    },
  };
}
