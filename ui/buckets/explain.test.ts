import { describe, expect, it, vi } from 'vitest';
import { startModalCloseHandling } from '../frame/modal';
import { createAppState } from '../state/appState';
import { en, zh } from '../texts';
import { memoryDb } from '../testing/fakes';
import { createBucketsSection } from '../settings/buckets';
import { type CheckResult, explainCheck } from './explain';

const failed = (kind: CheckResult['kind'], status: number | null, code: string | null): CheckResult => ({
  ok: false, kind, status, code, message: 'service error',
});

describe('explaining a failed check', () => {
  it.each([
    ['wrong secret', failed('serviceError', 403, 'SignatureDoesNotMatch'), en.explain.wrongKeys],
    ['unknown key', failed('serviceError', 403, 'InvalidAccessKeyId'), en.explain.wrongKeys],
    ['missing bucket', failed('serviceError', 404, 'NoSuchBucket'), en.explain.noBucket],
    ['no permission', failed('serviceError', 403, 'AccessDenied'), en.explain.noPermission],
    ['skewed clock', failed('serviceError', 403, 'RequestTimeTooSkewed'), en.explain.clock],
    ['a bare 404', failed('serviceError', 404, null), en.explain.noBucket],
    ['a bare 403', failed('serviceError', 403, null), en.explain.noPermission],
    ['nothing listening', failed('dispatchFailure', null, null), en.explain.noConnection],
    ['no answer in time', failed('timeoutError', null, null), en.explain.timeout],
    ['an address that cannot be formed', failed('constructionFailure', null, null), en.explain.badAddress],
    ['region signed for is not the bucket\'s', failed('serviceError', 400, 'AuthorizationHeaderMalformed'), en.explain.wrongRegion],
    ['another region\'s endpoint', failed('serviceError', 301, 'PermanentRedirect'), en.explain.wrongRegion],
    ['a bare 301', failed('serviceError', 301, null), en.explain.wrongRegion],
    ['a 500 says nothing plainer', failed('serviceError', 500, 'InternalError'), ''],
    ['success', { ok: true, kind: null, status: null, code: null, message: null }, ''],
  ])('%s', (_name, result, text) => {
    expect(explainCheck(result, en)).toBe(text);
  });

  it('the dialog shows it under the engine text, in the language shown, and clears it with the next check', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const state = createAppState();
    state.updateSettings({ locale: 'zh' });
    startModalCloseHandling(state);
    const ping = vi.fn<() => Promise<unknown>>(async () => Promise.reject("service error"));
    const check = vi.fn(async () => failed('serviceError', 403, 'RequestTimeTooSkewed'));
    const section = createBucketsSection({
      db: memoryDb().db,
      state,
      ping,
      check,
      dialog: () => 'dialog',
      texts: () => (state.appSetting.value.locale === 'en' ? en : zh),
    });
    section.open();
    await section.check();
    expect([section.checkError.value, section.checkExplanation.value]).toEqual(['service error', zh.explain.clock]);
    ping.mockResolvedValueOnce(null);
    await section.check();
    expect([section.checkError.value, section.checkExplanation.value]).toEqual(['', '']);
    vi.restoreAllMocks();
  });
});
