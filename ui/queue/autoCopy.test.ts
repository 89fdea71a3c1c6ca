import { describe, expect, it } from 'vitest';
import { createSentUploads } from '../frame/sent';
import { createAppState } from '../state/appState';
import { copyPressLinks } from './autoCopy';

describe('copying the links of a press when it ends', () => {
  const bucket = { id: 1, type: 'r2' as const, bucketName: 'b', accountId: 'a', accessKey: 'k', secretKey: 's', customDomain: 'https://cdn.example', s3Api: '' };

  function endedPress() {
    const sent = createSentUploads();
    sent.add(bucket, [
      { id: '1', key: 'one.txt' },
      { id: '2', key: 'two.txt' },
      { id: '3', key: 'three.txt' },
    ]);
    const end = (fileId: string, status: 'success' | 'cancelled') => sent.ended({ fileId, filename: '', url: '', status, timestamp: 0 });
    end('3', 'success');
    end('2', 'cancelled');
    return end('1', 'success')!;
  }

  it.each([
    [true, ['https://cdn.example/one.txt\nhttps://cdn.example/three.txt']],
    [false, []],
  ])('with the setting %s', async (on, clipboard) => {
    const state = createAppState();
    state.updateSettings({ autoCopyLinks: on });
    const written: string[] = [];
    await copyPressLinks(endedPress(), { state, presign: async () => '', writeText: async (t) => void written.push(t) });
    expect(written).toEqual(clipboard);
    expect(state.alertMessage.value).toBe(on ? '2 links copied' : '');
  });
});
