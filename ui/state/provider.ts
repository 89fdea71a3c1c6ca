// Which service a bucket is on, and what the engine's bucket commands are told
// about it beyond the keys: the `endpoint` of a bucket that is not on R2 and
// the `proxy` chosen in Settings. Neither is sent when it is today's default
// (R2, the system proxy), so those calls read as they always have.
import { normalisePublicUrl } from './publicUrl';
import { appState } from './appState';
import type { AppSetting, BucketRecord } from './types';

export type Provider = NonNullable<BucketRecord['provider']>;

/** In the order the dialog offers them: R2 first. */
export const PROVIDERS: readonly Provider[] = ['r2', 'aws', 'other'];

/** The region of an S3-compatible service when none is typed. */
export const DEFAULT_REGION = 'us-east-1';

/** Lower-case letters, digits and hyphens, as AWS and the S3-compatible services name regions. */
const REGION = /^[a-z0-9]+(-[a-z0-9]+)*$/;

export const providerOf = (bucket: Pick<BucketRecord, 'provider'>): Provider => bucket.provider ?? 'r2';

export interface EndpointArg {
  url: string;
  region: string;
  pathStyle: boolean;
}

export type ProxyArg = { mode: 'none' } | { mode: 'manual'; url: string };

/** The region as typed, or the default when an S3-compatible service's field is left empty. */
export function regionOf(bucket: BucketRecord): string {
  const typed = (bucket.region ?? '').trim();
  return typed === '' && providerOf(bucket) === 'other' ? DEFAULT_REGION : typed;
}

export const isRegion = (text: string) => REGION.test(text);

/** The endpoint URL in its stored form (a scheme, no trailing "/"); null when it is no usable address. */
export function normaliseEndpoint(text: string): string | null {
  if (text.trim() === '') return null;
  const checked = normalisePublicUrl(text);
  return checked.ok ? checked.value : null;
}

/** What the engine is told about where the bucket is; none for R2. */
export function endpointOf(bucket: BucketRecord): EndpointArg | undefined {
  switch (providerOf(bucket)) {
    case 'r2':
      return undefined;
    case 'aws': {
      const region = regionOf(bucket);
      // Virtual-hosted: the bucket leads the regional host name. A region that is no
      // region name forms no host at all (the engine then refuses to send anything).
      return { url: isRegion(region) ? `https://s3.${region}.amazonaws.com` : '', region, pathStyle: false };
    }
    case 'other':
      return { url: bucket.endpointUrl ?? '', region: regionOf(bucket), pathStyle: bucket.pathStyle === true };
  }
}

/** The proxy the engine is told to use; none for the system's (the engine's default). */
export function proxyOf(setting: Pick<AppSetting, 'proxyMode' | 'proxyUrl'>): ProxyArg | undefined {
  if (setting.proxyMode === 'none') return { mode: 'none' };
  if (setting.proxyMode === 'manual' && setting.proxyUrl !== '') return { mode: 'manual', url: setting.proxyUrl };
  return undefined;
}

/** The arguments that go with the keys of every bucket command. */
export function serviceArgs(
  bucket: BucketRecord,
  setting: Pick<AppSetting, 'proxyMode' | 'proxyUrl'> = appState.appSetting.peek(),
): { endpoint?: EndpointArg; proxy?: ProxyArg } {
  const args: { endpoint?: EndpointArg; proxy?: ProxyArg } = {};
  const endpoint = endpointOf(bucket);
  if (endpoint) args.endpoint = endpoint;
  const proxy = proxyOf(setting);
  if (proxy) args.proxy = proxy;
  return args;
}

/** Where the bucket is, as the bucket list shows it: the endpoint (with its region) of a bucket not on R2. */
export function endpointText(bucket: BucketRecord): string {
  const endpoint = endpointOf(bucket);
  return endpoint ? `${endpoint.url} (${endpoint.region})` : '';
}

/** Two records name the same bucket: on the same service, at the same place, by the same name. */
export function samePlace(a: BucketRecord, b: BucketRecord): boolean {
  if (a.bucketName !== b.bucketName || providerOf(a) !== providerOf(b)) return false;
  if (providerOf(a) === 'r2') return a.accountId === b.accountId;
  return endpointOf(a)?.url === endpointOf(b)?.url;
}
