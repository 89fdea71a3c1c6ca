import { describe, expect, it } from 'vitest';
import { objectKey } from '../state/items';
import type { UploadItem } from '../state/types';
import { fakeEvents } from '../testing/fakes';
import { testBucket } from '../testing/fakeBucket';
import { uploadHere } from './uploadHere';

describe('upload here', () => {
  it('puts dropped files below the folder shown and tells when every one has ended', async () => {
    const events = fakeEvents();
    const submitted: UploadItem[] = [];
    let ended = 0;
    const invoke = async <T,>(_command: string, args?: object) =>
      ({
        files: [
          { id: `${(args as { path: string }).path}-1`, path: '/x/a.png', relativePath: 'a.png', size: 1 },
          { id: `${(args as { path: string }).path}-2`, path: '/x/s/b.txt', relativePath: 's/b.txt', size: 1 },
        ],
      }) as T;
    const items = await uploadHere(['/x'], testBucket, 'photos/2026/', {
      invoke,
      listen: events.listen,
      separator: '/',
      submit: async (_bucket, sent) => {
        submitted.push(...sent);
        return true;
      },
      ended: () => (ended += 1),
    });
    expect(items.map(objectKey)).toEqual(['photos/2026/a.png', 'photos/2026/s/b.txt']);
    expect(submitted).toEqual(items);
    events.emit('upload-progress', { fileId: '/x-1', status: { uploading: { progress: 0.5 } } });
    events.emit('upload-progress', { fileId: '/x-1', status: 'success' });
    expect(ended).toBe(0);
    events.emit('upload-progress', { fileId: '/x-2', status: { error: { message: 'x', code: 'y' } } });
    await Promise.resolve();
    expect(ended).toBe(1);
    expect(events.count('upload-progress')).toBe(0);
  });

  it('stops listening when the upload does not go', async () => {
    const events = fakeEvents();
    const invoke = async <T,>() => ({ files: [{ id: '1', path: '/a', relativePath: 'a', size: 1 }] }) as T;
    const items = await uploadHere(['/a'], testBucket, '', { invoke, listen: events.listen, submit: async () => false, ended: () => {} });
    expect(items).toEqual([]);
    expect(events.count('upload-progress')).toBe(0);
  });
});
