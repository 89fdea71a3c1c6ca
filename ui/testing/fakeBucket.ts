// A bucket in memory with ListObjectsV2's rules (keys in byte order, folders
// rolled up at the delimiter, pages cut at maxKeys), for the Browse tests.
import type { BucketRecord } from '../state/types';
import type { BucketCommands } from '../browse/commands';
import type { ListPage } from '../browse/listing';

export const testBucket: BucketRecord = {
  id: 1,
  type: 'r2',
  bucketName: 'photos',
  accountId: 'acc',
  accessKey: 'ak',
  secretKey: 'sk',
  customDomain: '',
  s3Api: '',
};

export function fakeBucket(keys: readonly string[], pageSize = 1000) {
  const objects = new Map(keys.map((key) => [key, { size: key.length, etag: `"${key}"` }]));
  const calls: Array<{ op: string; prefix?: string; delimiter?: string; keys?: readonly string[] }> = [];
  const refuse = new Set<string>();
  const sorted = () => [...objects.keys()].sort();

  const list = (prefix: string, token: string | null, delimiter: string): ListPage => {
    const entries: Array<{ folder?: string; key?: string }> = [];
    for (const key of sorted()) {
      if (!key.startsWith(prefix)) continue;
      const cut = delimiter === '' ? -1 : key.indexOf(delimiter, prefix.length);
      if (cut >= 0) {
        const folder = key.slice(0, cut + 1);
        if (entries.at(-1)?.folder !== folder) entries.push({ folder });
      } else entries.push({ key });
    }
    const start = token === null ? 0 : Number(token);
    const page = entries.slice(start, start + pageSize);
    return {
      folders: page.flatMap((entry) => (entry.folder ? [entry.folder] : [])),
      objects: page.flatMap((entry) =>
        entry.key ? [{ key: entry.key, size: objects.get(entry.key)!.size, lastModified: '2026-01-02T03:04:05.000Z', etag: objects.get(entry.key)!.etag }] : [],
      ),
      nextToken: start + pageSize < entries.length ? String(start + pageSize) : null,
    };
  };

  const commands: BucketCommands = {
    list: async (_bucket, prefix, token, delimiter = '/') => {
      calls.push({ op: 'list', prefix, delimiter });
      return list(prefix, token, delimiter);
    },
    deleteObjects: async (_bucket, keys) => {
      calls.push({ op: 'delete', keys });
      const failures = keys.filter((key) => refuse.has(key)).map((key) => ({ key, message: 'AccessDenied' }));
      for (const key of keys) if (!refuse.has(key)) objects.delete(key);
      return failures;
    },
    copy: async (_bucket, sourceKey, key) => {
      calls.push({ op: 'copy', keys: [sourceKey, key] });
      if (refuse.has(sourceKey)) throw 'AccessDenied';
      objects.set(key, objects.get(sourceKey)!);
    },
    download: async () => {},
  };
  return { commands, calls, refuse, keys: () => sorted() };
}
