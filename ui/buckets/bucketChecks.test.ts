import { describe, expect, it, vi } from 'vitest';
import type { CheckResult } from './explain';
import type { BucketRecord, HistoryRecord } from '../state/types';
import { flush } from '../testing/fakes';
import { createBucketChecks, needsExplaining } from './bucketChecks';

const bucket = (bucketName: string): BucketRecord => ({
  type: 'r2', bucketName, accountId: 'acct', accessKey: 'AK', secretKey: 'SK', customDomain: '', s3Api: '',
});
const failedWith = (message: string): HistoryRecord => ({
  fileId: 'f', filename: 'k', url: 'u', status: { error: { message, code: 'UPLOAD_ERROR' } }, timestamp: 1,
});
const wrongKeys: CheckResult = { ok: false, kind: 'serviceError', status: 403, code: 'SignatureDoesNotMatch', message: 'service error' };

describe('explaining vague failures', () => {
  it.each([
    ['service error', true],
    ['dispatch failure', true],
    ['request has timed out', true],
    ['no such file', false],
    ['Service Error', false],
  ])('a row that failed with %j asks: %s', (message, asks) => {
    expect(needsExplaining(failedWith(message))).toBe(asks);
  });

  it('succeeded and cancelled rows never ask', () => {
    expect(needsExplaining({ ...failedWith('x'), status: 'success' })).toBe(false);
    expect(needsExplaining({ ...failedWith('x'), status: 'cancelled' })).toBe(false);
  });

  it('checks each bucket once, however many rows ask, and shares its answer', async () => {
    let answer!: (result: CheckResult) => void;
    const check = vi.fn((_b: BucketRecord) => new Promise<CheckResult>((resolve) => (answer = resolve)));
    const checks = createBucketChecks(check);
    for (let row = 0; row < 5; row++) checks.ask(bucket('photos'));
    expect(check).toHaveBeenCalledTimes(1);
    expect(checks.answerOf(bucket('photos'))).toBeUndefined();
    answer(wrongKeys);
    await flush();
    checks.ask(bucket('photos'));
    expect(check).toHaveBeenCalledTimes(1);
    expect(checks.answerOf(bucket('photos'))).toEqual(wrongKeys);
    expect(checks.answerOf(bucket('other'))).toBeUndefined();
    checks.ask(bucket('other'));
    expect(check).toHaveBeenCalledTimes(2);
  });

  it('a check that could not run is asked again by the next row', async () => {
    const log = vi.fn();
    const check = vi.fn(async () => Promise.reject('bridge gone'));
    const checks = createBucketChecks(check, log);
    checks.ask(bucket('photos'));
    await flush();
    expect(log).toHaveBeenCalled();
    checks.ask(bucket('photos'));
    expect(check).toHaveBeenCalledTimes(2);
  });
});
