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

/** The explanation, or the empty string when there is nothing plainer to say. */
export function explainCheck(result: CheckResult, texts: Texts): string {
  const t = texts.explain;
  if (result.ok) return '';
  switch (result.kind) {
    case 'constructionFailure':
      return t.badAddress;
    case 'dispatchFailure':
      return t.noConnection;
    case 'timeoutError':
      return t.timeout;
    case 'responseError':
      return t.unreadable;
    default:
      break;
  }
  switch (result.code) {
    case 'InvalidAccessKeyId':
    case 'SignatureDoesNotMatch':
    case 'InvalidToken':
    case 'Unauthorized':
      return t.wrongKeys;
    case 'NoSuchBucket':
      return t.noBucket;
    case 'AccessDenied':
      return t.noPermission;
    case 'RequestTimeTooSkewed':
      return t.clock;
    default:
      break;
  }
  // Without an error document the status alone has to do.
  if (result.status === 401) return t.wrongKeys;
  if (result.status === 403) return t.noPermission;
  if (result.status === 404) return t.noBucket;
  return '';
}
