// The one place where the link of an uploaded object is made from its bucket
// and key: the bucket's public URL when it has one, otherwise a presigned GET
// link from the engine that opens for a limited time.
import { type EndpointArg, endpointOf } from '../state/provider';
import { R2_STORAGE_DOMAIN } from '../state/r2';
import type { BucketRecord, UploadProgress } from '../state/types';
import { publicLink } from './encodeKey';
import { normalisePublicUrl } from '../state/publicUrl';

/** The link validities offered in Settings, in seconds. */
export const PRESIGN_VALIDITIES = [3600, 86_400, 604_800] as const;
export const DEFAULT_PRESIGN_VALIDITY = 604_800;

export interface ObjectLink {
  url: string;
  /** Seconds the link stays valid; absent for a public link. */
  expiresIn?: number;
}

export interface PresignArgs {
  accountId: string;
  accessKey: string;
  secretKey: string;
  bucketName: string;
  key: string;
  expiresIn: number;
  /** A bucket not on R2: where it is. */
  endpoint?: EndpointArg;
}

/** The engine's `r2_presign_url`. */
export type Presign = (args: PresignArgs) => Promise<string>;

/** The bucket's public URL in its normal form; empty when it has none (or holds something unusable). */
export function publicUrlOf(bucket: Pick<BucketRecord, 'customDomain'>): string {
  const checked = normalisePublicUrl(bucket.customDomain ?? '');
  return checked.ok ? checked.value : '';
}

export async function objectLink(bucket: BucketRecord, key: string, presign: Presign, validity: number): Promise<ObjectLink> {
  const base = publicUrlOf(bucket);
  if (base !== '') return { url: publicLink(base, key) };
  const { accountId, accessKey, secretKey, bucketName } = bucket;
  const endpoint = endpointOf(bucket);
  const url = await presign({ accountId, accessKey, secretKey, bucketName, key, expiresIn: validity, ...(endpoint && { endpoint }) });
  return { url, expiresIn: validity };
}

/**
 * The bucket an item went to. Newer records name it; older ones are matched by
 * the address the engine gave them (the custom domain as then stored, or the
 * account endpoint, "/" and the key), and only when exactly one bucket fits.
 */
export function bucketOfRecord(record: UploadProgress, buckets: readonly BucketRecord[]): BucketRecord | undefined {
  if (record.bucketId !== undefined) return buckets.find((bucket) => bucket.id === record.bucketId);
  const fits = buckets.filter((bucket) => {
    const base = bucket.customDomain !== '' ? bucket.customDomain : `https://${bucket.accountId}${R2_STORAGE_DOMAIN}`;
    return record.url === `${base}/${record.filename}`;
  });
  return fits.length === 1 ? fits[0] : undefined;
}
