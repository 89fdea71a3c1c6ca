// Taking the bucket name and the account ID apart from a bucket's S3 API URL,
// https://<accountId>.r2.cloudflarestorage.com/<bucketName>.
import { R2_STORAGE_DOMAIN } from '../state/r2';

export type S3ApiParse =
  | { kind: 'empty' }
  /** Not an absolute URL at all. */
  | { kind: 'notUrl' }
  /** A URL, but not of the R2 form. */
  | { kind: 'mismatch' }
  | { kind: 'ok'; accountId: string; bucketName: string };

const escapeRegExp = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

// Case-sensitive and on the text as typed: no blanks around it, at most one trailing slash.
const R2_FORM = new RegExp(`^https://[A-Za-z0-9]+${escapeRegExp(R2_STORAGE_DOMAIN)}/[A-Za-z0-9-]+/?$`);

export function parseS3Api(text: string): S3ApiParse {
  if (text === '') return { kind: 'empty' };
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return { kind: 'notUrl' };
  }
  if (!R2_FORM.test(text)) return { kind: 'mismatch' };
  // The URL parser lower-cases the host, so an account ID typed in capitals comes out in lower case.
  return {
    kind: 'ok',
    accountId: url.hostname.split('.')[0],
    bucketName: url.pathname.split('/')[1],
  };
}
