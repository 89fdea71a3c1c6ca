// The engine's bucket commands as the Browse screen calls them: each with the
// bucket's keys, where it is and the proxy chosen in Settings.
import { serviceArgs } from '../state/provider';
import type { BucketRecord } from '../state/types';
import type { ListPage } from './listing';
import { PAGE_SIZE } from './listing';

type Invoke = <T>(command: string, args?: object) => Promise<T>;

/** Keys the service refused to delete, each with why. */
export interface DeleteFailure {
  key: string;
  message: string;
}

export interface BucketCommands {
  /** One page of `prefix`; `delimiter` "/" lists its folders, "" every key below it. */
  list(bucket: BucketRecord, prefix: string, token: string | null, delimiter?: string): Promise<ListPage>;
  /** Deletes the keys; answers those that were not deleted. */
  deleteObjects(bucket: BucketRecord, keys: readonly string[]): Promise<DeleteFailure[]>;
  copy(bucket: BucketRecord, sourceKey: string, key: string): Promise<void>;
  /**
   * Writes the object to `path`. With `inside` (the folder the user chose) the
   * engine writes only inside it and keeps a file already at `path` unless `replace`.
   */
  download(bucket: BucketRecord, key: string, path: string, id: string, place?: DownloadPlace): Promise<void>;
}

export interface DownloadPlace {
  inside: string;
  replace: boolean;
}

export function bucketKeys(bucket: BucketRecord) {
  const { bucketName, accountId, accessKey, secretKey } = bucket;
  return { bucketName, accountId, accessKey, secretKey, ...serviceArgs(bucket) };
}

function failuresOf(answer: unknown): DeleteFailure[] {
  const errors = (answer as { errors?: unknown } | null)?.errors;
  if (!Array.isArray(errors)) return [];
  return errors.map((entry: { key?: unknown; message?: unknown; code?: unknown }) => ({
    key: String(entry?.key ?? ''),
    message: String(entry?.message ?? entry?.code ?? ''),
  }));
}

export function bucketCommands(invoke: Invoke): BucketCommands {
  return {
    list: (bucket, prefix, token, delimiter = '/') =>
      invoke<ListPage>('r2_list_objects', {
        ...bucketKeys(bucket),
        prefix,
        delimiter,
        maxKeys: PAGE_SIZE,
        ...(token !== null && { continuationToken: token }),
      }),
    deleteObjects: async (bucket, keys) => failuresOf(await invoke('r2_delete_objects', { ...bucketKeys(bucket), keys })),
    copy: async (bucket, sourceKey, key) => {
      await invoke('r2_copy_object', { ...bucketKeys(bucket), sourceKey, key });
    },
    download: async (bucket, key, path, id, place) => {
      await invoke('r2_download_object', { ...bucketKeys(bucket), key, path, id, ...place });
    },
  };
}
