import { describe, expect, it } from 'vitest';
import type { Question } from '../frame/confirm';
import { textsFor } from '../texts';
import { fakeBucket, testBucket } from '../testing/fakeBucket';
import { deleteRows, downloadTargets, renameRow, renamedKey } from './actions';
import type { Row } from './listing';

const folder = (key: string): Row => ({ kind: 'folder', key, name: key });
const object = (key: string): Row => ({ kind: 'object', key, name: key, size: 1, lastModified: '', etag: '' });

function setup(keys: string[], answer = true) {
  const bucket = fakeBucket(keys, 2);
  const asked: Question[] = [];
  const alerts: string[] = [];
  const deps = {
    commands: bucket.commands,
    ask: async (question: Question) => {
      asked.push(question);
      return answer;
    },
    alert: (text: string) => alerts.push(text),
    texts: () => textsFor('en'),
  };
  return { bucket, asked, alerts, deps };
}

describe('delete', () => {
  it('walks a chosen folder, names how many objects go, and deletes them in one call', async () => {
    const { bucket, asked, alerts, deps } = setup(['a/', 'a/1', 'a/b/2', 'a/b/3', 'ab', 'keep']);
    expect(await deleteRows([folder('a/'), object('ab')], testBucket, deps)).toBe(true);
    expect(asked[0].text).toBe('Delete 5 objects from photos? This cannot be undone.');
    expect(bucket.keys()).toEqual(['keep']);
    expect(bucket.calls.filter((call) => call.op === 'delete')).toHaveLength(1);
    // The walk lists every key below the folder, not folders.
    expect(bucket.calls.filter((call) => call.op === 'list').every((call) => call.delimiter === '' && call.prefix === 'a/')).toBe(true);
    expect(alerts).toEqual(['5 objects deleted']);
  });

  it('deletes nothing when the answer is no, and names the one object alone', async () => {
    const { bucket, asked, deps } = setup(['x.png'], false);
    expect(await deleteRows([object('x.png')], testBucket, deps)).toBe(false);
    expect(asked[0].text).toBe('Delete “x.png” from photos? This cannot be undone.');
    expect(bucket.keys()).toEqual(['x.png']);
  });

  it('reports the keys the service refused', async () => {
    const { bucket, alerts, deps } = setup(['a', 'b']);
    bucket.refuse.add('b');
    expect(await deleteRows([object('a'), object('b')], testBucket, deps)).toBe(true);
    expect(alerts).toEqual(['1 object could not be deleted, such as b: AccessDenied']);
    expect(bucket.keys()).toEqual(['b']);
  });
});

describe('rename and move', () => {
  it.each([
    ['a name stays in its folder', object('p/q/old.txt'), 'new.txt', 'p/q/new.txt'],
    ['a path moves from the top', object('p/q/old.txt'), 'r/new.txt', 'r/new.txt'],
    ['a folder keeps its slash', folder('p/old/'), 'new', 'p/new/'],
  ])('%s', (_, row, typed, key) => {
    expect(renamedKey(row, typed)).toBe(key);
  });

  it('copies every object of a folder, then deletes the originals', async () => {
    const { bucket, deps } = setup(['p/old/', 'p/old/1', 'p/old/s/2', 'p/other']);
    expect(await renameRow(folder('p/old/'), 'new', testBucket, deps)).toBe(true);
    expect(bucket.keys()).toEqual(['p/new/', 'p/new/1', 'p/new/s/2', 'p/other']);
    const ops = bucket.calls.map((call) => call.op).filter((op) => op !== 'list');
    expect(ops).toEqual(['copy', 'copy', 'copy', 'delete']);
  });

  it('stops at a failed copy and deletes only what was copied', async () => {
    const { bucket, alerts, deps } = setup(['d/1', 'd/2', 'd/3']);
    bucket.refuse.add('d/2');
    expect(await renameRow(folder('d/'), 'e', testBucket, deps)).toBe(true);
    expect(bucket.keys()).toEqual(['d/2', 'd/3', 'e/1']);
    expect(alerts).toEqual(['2 could not be copied to its new name: AccessDenied']);
  });

  it('does nothing for the same name', async () => {
    const { bucket, deps } = setup(['a.txt']);
    expect(await renameRow(object('a.txt'), 'a.txt', testBucket, deps)).toBe(false);
    expect(bucket.calls).toEqual([]);
  });
});

describe('download targets', () => {
  it.each([
    ['below the folder shown, in subfolders', ['p/a.txt', 'p/s/b.txt'], 'p/', '/home/u/Downloads', '/', ['/home/u/Downloads/a.txt', '/home/u/Downloads/s/b.txt']],
    ['with the platform separator', ['p/s/b.txt'], 'p/', 'C:\\Users\\u\\', '\\', ['C:\\Users\\u\\s\\b.txt']],
    ['folder markers are no files', ['p/s/', 'p/s/b.txt'], 'p/', '/d', '/', ['/d/s/b.txt']],
    // A path that is no plain names is downloaded nowhere: null.
    ['a ".." folder from the folder shown', ['dl2/../victim.txt'], 'dl2/', '/home/me/chosen', '/', [null]],
    ['a ".." folder from the top', ['dl/../../../../../../../../home/me/escape.txt'], '', '/home/me/chosen', '/', [null]],
    ['a folder row named ".." opened from its parent', ['dl/../../../x.txt', 'dl/ok.txt'], 'dl/', '/c', '/', [null, '/c/ok.txt']],
    ['empty and "." names', ['p//a.txt', 'p/./a.txt', 'p/a/.', 'p/a/..', '/etc/passwd'], '', '/c', '/', [null, null, null, null, null]],
    ['a subfolder below the folder shown', ['dl/sub/inner.txt'], 'dl/', '/home/me/chosen', '/', ['/home/me/chosen/sub/inner.txt']],
    ['names that only look like those are plain', ['p/..a/b..', 'p/.hidden', 'p/...', 'p/a b/c'], 'p/', '/c', '/', ['/c/..a/b..', '/c/.hidden', '/c/...', '/c/a b/c']],
    ['on Windows a backslash or a colon in a name', ['p/..\\..\\x.txt', 'p/C:x.txt', 'p/s/C:', 'p/a.txt:hidden', 'p/s/b.txt'], 'p/', 'C:\\Users\\u', '\\', [null, null, null, null, 'C:\\Users\\u\\s\\b.txt']],
    ['elsewhere a backslash and a colon are plain', ['p/a\\b:c.txt'], 'p/', '/d', '/', ['/d/a\\b:c.txt']],
  ])('%s', (_, keys, prefix, folderPath, separator, paths) => {
    expect(downloadTargets(keys, prefix, folderPath, separator).map((target) => target.path)).toEqual(paths);
  });
});
