import { describe, expect, it } from 'vitest';
import type { BucketRecord } from '../state/types';
import { createPressEnds } from './pressEnds';
import type { UploadPress } from './sent';

const bucket = { id: 1 } as BucketRecord;
const press = (...ids: string[]): UploadPress => ({ bucket, keys: new Map(ids.map((id) => [id, `${id}.txt`])), succeeded: new Set() });

describe('press ends', () => {
  it('resolve at the end the tracking tells, or once every item was kept for Resume; nothing else ends them', async () => {
    const ends = createPressEnds();
    const told = press('a', 'b');
    const allKept = press('c', 'd');
    const refused = press('e');
    const seen: string[] = [];
    void ends.watch(told).then(() => seen.push('told'));
    void ends.watch(allKept).then(() => seen.push('all kept'));
    void ends.watch(refused).then(() => seen.push('refused'));
    ends.kept('c');
    ends.kept('a');
    await Promise.resolve();
    expect(seen).toEqual([]);
    ends.kept('d');
    ends.ended(told);
    ends.forget(refused);
    ends.ended(refused);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(seen).toEqual(['all kept', 'told']);
  });
});
