import { describe, expect, it } from 'vitest';
import { blankForm } from '../settings/bucketFields';
import { bucketArgs } from '../queue/queue';
import { endpointOf, endpointText, proxyOf, samePlace, serviceArgs } from './provider';
import type { BucketRecord } from './types';

const r2: BucketRecord = { ...blankForm(), id: 1, bucketName: 'photos', accountId: 'acct', accessKey: 'AK', secretKey: 'SK' };
const aws: BucketRecord = { ...r2, accountId: '', provider: 'aws', region: 'eu-west-2' };
const other: BucketRecord = { ...r2, accountId: '', provider: 'other', endpointUrl: 'http://127.0.0.1:9000', region: '', pathStyle: true };
const SYSTEM = { proxyMode: 'system', proxyUrl: '' } as const;

describe('where a bucket is', () => {
  it.each([
    ['a record from before (no provider) is R2', { ...r2 }, undefined],
    ['R2 named', { ...r2, provider: 'r2' as const }, undefined],
    ['Amazon S3: a region that is no region name forms no host', { ...aws, region: 'evil.example/x' }, { url: '', region: 'evil.example/x', pathStyle: false }],
    ['Amazon S3: the regional endpoint, virtual-hosted', aws, { url: 'https://s3.eu-west-2.amazonaws.com', region: 'eu-west-2', pathStyle: false }],
    ['another service: its endpoint, us-east-1 when no region is typed', other, { url: 'http://127.0.0.1:9000', region: 'us-east-1', pathStyle: true }],
    ['another service with its own region, bucket in the host', { ...other, region: 'eu-central-003', pathStyle: undefined }, { url: 'http://127.0.0.1:9000', region: 'eu-central-003', pathStyle: false }],
  ])('%s', (_label, bucket, endpoint) => {
    expect(endpointOf(bucket)).toEqual(endpoint);
  });

  it('the bucket list names the endpoint and region; R2 rows keep their account line', () => {
    expect(endpointText(aws)).toBe('https://s3.eu-west-2.amazonaws.com (eu-west-2)');
    expect(endpointText(r2)).toBe('');
  });

  it('two records are the same bucket only on the same service, at the same place', () => {
    expect(samePlace(r2, { ...r2, id: 2 })).toBe(true);
    expect(samePlace(r2, { ...r2, accountId: 'other' })).toBe(false);
    expect(samePlace(aws, { ...aws, region: 'us-east-1' })).toBe(false);
    expect(samePlace(aws, { ...other, endpointUrl: 'https://s3.eu-west-2.amazonaws.com', region: 'eu-west-2' })).toBe(false);
    expect(samePlace(other, { ...other, region: 'x', pathStyle: false })).toBe(true);
  });
});

describe('what the bucket commands are sent beside the keys', () => {
  it('an R2 bucket through the system proxy is sent exactly what it was before', () => {
    expect(serviceArgs(r2, SYSTEM)).toEqual({});
    expect(bucketArgs(r2)).toEqual({ bucketName: 'photos', accountId: 'acct', accessKey: 'AK', secretKey: 'SK', bucketId: 1 });
  });

  it.each([
    ['system', SYSTEM, undefined],
    ['none', { proxyMode: 'none', proxyUrl: 'http://127.0.0.1:1' }, { mode: 'none' }],
    ['manual', { proxyMode: 'manual', proxyUrl: 'http://[::1]:3128' }, { mode: 'manual', url: 'http://[::1]:3128' }],
    // Never reached through the panel: manual applies only once an address is saved.
    ['manual without an address', { proxyMode: 'manual', proxyUrl: '' }, undefined],
  ] as const)('proxy %s', (_label, setting, proxy) => {
    expect(proxyOf(setting)).toEqual(proxy);
  });

  it('another service and a manual proxy go with every command', () => {
    expect(serviceArgs(other, { proxyMode: 'manual', proxyUrl: 'http://127.0.0.1:3128' })).toEqual({
      endpoint: { url: 'http://127.0.0.1:9000', region: 'us-east-1', pathStyle: true },
      proxy: { mode: 'manual', url: 'http://127.0.0.1:3128' },
    });
  });
});
