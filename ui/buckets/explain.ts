// A failed check in words a person can act on, from the parts r2_check
// answers with: the kind of failure, the HTTP status and the service's code.
import type { Texts } from '../texts';

export interface CheckResult {
  ok: boolean;
  kind: 'constructionFailure' | 'timeoutError' | 'dispatchFailure' | 'responseError' | 'serviceError' | null;
  status: number | null;
  code: string | null;
  message: string | null;
}

type Explanation = keyof Texts['explain'];

// Failures that are not the service's answer say enough by their kind.
const BY_KIND: Partial<Record<NonNullable<CheckResult['kind']>, Explanation>> = {
  constructionFailure: 'badAddress',
  dispatchFailure: 'noConnection',
  timeoutError: 'timeout',
  responseError: 'unreadable',
};

const BY_CODE = new Map<string, Explanation>([
  ['InvalidAccessKeyId', 'wrongKeys'],
  ['SignatureDoesNotMatch', 'wrongKeys'],
  ['InvalidToken', 'wrongKeys'],
  ['Unauthorized', 'wrongKeys'],
  ['NoSuchBucket', 'noBucket'],
  ['AccessDenied', 'noPermission'],
  ['RequestTimeTooSkewed', 'clock'],
  // Amazon S3 and the services that copy it: signed for one region, sent to another's endpoint.
  ['AuthorizationHeaderMalformed', 'wrongRegion'],
  ['PermanentRedirect', 'wrongRegion'],
  ['IllegalLocationConstraintException', 'wrongRegion'],
]);

// Without an error document the status alone has to do.
const BY_STATUS = new Map<number, Explanation>([
  [301, 'wrongRegion'],
  [401, 'wrongKeys'],
  [403, 'noPermission'],
  [404, 'noBucket'],
]);

/** The explanation, or the empty string when there is nothing plainer to say. */
export function explainCheck(result: CheckResult, texts: Texts): string {
  if (result.ok) return '';
  const key =
    (result.kind && BY_KIND[result.kind]) ??
    (result.code ? BY_CODE.get(result.code) : undefined) ??
    (result.status !== null ? BY_STATUS.get(result.status) : undefined);
  return key ? texts.explain[key] : '';
}
