import { describe, expect, it } from 'vitest';
import { bucket, setup, silencedErrors } from '../testing/bucketsSection';
import { flush } from '../testing/fakes';
import { blankForm } from './bucketFields';

const URL_OK = 'https://abc123.r2.cloudflarestorage.com/my-bucket';

const errors = silencedErrors();

describe('taking bucket name and account ID from the S3 API URL', () => {
  // [label, text, the fields afterwards (null: left as they were), logged "Invalid S3 API URL"]
  const cases: Array<[string, string, { accountId: string; bucketName: string } | null, boolean]> = [
    ['the documented form', URL_OK, { accountId: 'abc123', bucketName: 'my-bucket' }, false],
    ['one trailing slash', `${URL_OK}/`, { accountId: 'abc123', bucketName: 'my-bucket' }, false],
    ['an account ID in capitals', 'https://ABC123.r2.cloudflarestorage.com/my-bucket', { accountId: 'abc123', bucketName: 'my-bucket' }, false],
    ['a bucket name in capitals, kept as typed', 'https://abc123.r2.cloudflarestorage.com/My-Bucket', { accountId: 'abc123', bucketName: 'My-Bucket' }, false],
    ['a further path segment', `${URL_OK}/photos`, null, false],
    ['two trailing slashes', `${URL_OK}//`, null, false],
    ['http instead of https', 'http://abc123.r2.cloudflarestorage.com/my-bucket', null, false],
    ['HTTPS in capitals', 'HTTPS://abc123.r2.cloudflarestorage.com/my-bucket', null, false],
    ['an underscore in the bucket name', 'https://abc123.r2.cloudflarestorage.com/my_bucket', null, false],
    ['a blank before it', ` ${URL_OK}`, null, false],
    ['a blank after it', `${URL_OK} `, null, false],
    ['no bucket name', 'https://abc123.r2.cloudflarestorage.com/', null, false],
    ['another domain', 'https://abc123.example.com/my-bucket', null, false],
    ['a look-alike of the storage domain', 'https://abc123.r2xcloudflarestorage.com/my-bucket', null, false],
    ['a query', `${URL_OK}?x=1`, null, false],
    ['a port', 'https://abc123.r2.cloudflarestorage.com:443/my-bucket', null, false],
    ['not a URL at all', 'abc123/my-bucket', null, true],
    ['half a scheme', 'https//abc123.r2.cloudflarestorage.com/my-bucket', null, true],
  ];

  it.each(cases)('%s', (_label, text, taken, logged) => {
    const { section } = setup();
    section.open();
    section.setField('accountId', 'kept-account');
    section.setField('bucketName', 'kept-bucket');
    section.setField('s3Api', text);
    const form = section.form.value;
    expect({ accountId: form.accountId, bucketName: form.bucketName }).toEqual(
      taken ?? { accountId: 'kept-account', bucketName: 'kept-bucket' },
    );
    expect(form.s3Api).toBe(text);
    expect(section.s3ApiInvalid.value).toBe(taken === null);
    expect(errors().mock.calls.some((args: unknown[]) => args[0] === 'Invalid S3 API URL')).toBe(logged);
  });

  it('ends the error state with the next change: emptied, nothing else changes; fixed, the fields fill', () => {
    const { section } = setup();
    section.open();
    section.setField('bucketName', 'typed');
    section.setField('s3Api', `${URL_OK}/extra`);
    expect(section.s3ApiInvalid.value).toBe(true);
    section.setField('s3Api', '');
    expect(section.s3ApiInvalid.value).toBe(false);
    expect(section.form.value).toEqual({ ...blankForm(), bucketName: 'typed' });

    section.setField('s3Api', 'http://x');
    section.setField('s3Api', URL_OK);
    expect(section.s3ApiInvalid.value).toBe(false);
    expect(section.form.value).toMatchObject({ accountId: 'abc123', bucketName: 'my-bucket', s3Api: URL_OK });
  });

  it('editing bucket name or account ID afterwards leaves the S3 API text alone, and the record keeps it', async () => {
    const s = setup();
    s.section.open();
    s.section.setField('s3Api', URL_OK);
    s.section.setField('bucketName', 'renamed');
    s.section.setField('accessKey', 'AK');
    s.section.setField('secretKey', 'SK');
    await s.section.check();
    await s.section.save();
    expect(await s.store.db.buckets.list()).toEqual([
      { id: 1, type: 'r2', bucketName: 'renamed', accountId: 'abc123', accessKey: 'AK', secretKey: 'SK', customDomain: '', s3Api: URL_OK },
    ]);
  });
});

describe('buckets on other services', () => {
  it('an Amazon S3 bucket: its region is checked before anything is sent, and the record keeps provider and region', async () => {
    const s = setup();
    s.section.open();
    s.section.setProvider('aws');
    for (const [name, value] of [['bucketName', 'photos'], ['accessKey', 'AK'], ['secretKey', 'SK'], ['region', 'EU West 2']] as const)
      s.section.setField(name, value);
    await s.section.check();
    expect(s.section.regionInvalid.value).toBe(true);
    expect(s.ping).not.toHaveBeenCalled();

    s.section.setField('region', 'eu-west-2');
    expect(s.section.regionInvalid.value).toBe(false);
    await s.section.check();
    expect(s.ping).toHaveBeenCalledWith(expect.objectContaining({ provider: 'aws', region: 'eu-west-2', bucketName: 'photos' }));
    await s.section.save();
    await flush();
    expect(await s.store.db.buckets.list()).toEqual([
      { ...blankForm(), id: 1, provider: 'aws', region: 'eu-west-2', bucketName: 'photos', accessKey: 'AK', secretKey: 'SK' },
    ]);
  });

  it('another service: the endpoint must be an address, is stored in its normal form, and a change asks for a new check', async () => {
    const s = setup();
    s.section.open();
    s.section.setProvider('other');
    for (const [name, value] of [['bucketName', 'b'], ['accessKey', 'AK'], ['secretKey', 'SK'], ['endpointUrl', 'ftp://x']] as const)
      s.section.setField(name, value);
    await s.section.check();
    expect(s.section.endpointInvalid.value).toBe(true);
    expect(s.ping).not.toHaveBeenCalled();

    s.section.setField('endpointUrl', 'minio.lan:9000/');
    s.section.setPathStyle(true);
    await s.section.check();
    expect(s.section.verified.value).toBe(true);
    expect(s.ping).toHaveBeenLastCalledWith(expect.objectContaining({ endpointUrl: 'https://minio.lan:9000', pathStyle: true }));
    s.section.setPathStyle(false);
    expect(s.section.verified.value).toBe(false);
    s.section.setPathStyle(true);
    await s.section.check();
    await s.section.save();
    await flush();
    expect((await s.store.db.buckets.list())[0]).toMatchObject({ provider: 'other', endpointUrl: 'https://minio.lan:9000', pathStyle: true });
  });

  it('a record from before opens as R2, and switching back to R2 leaves no provider in it', async () => {
    const s = setup();
    const id = await s.store.db.buckets.put(bucket('old'));
    s.section.open(id);
    await flush();
    expect(s.section.form.value.provider).toBeUndefined();
    s.section.setProvider('other');
    s.section.setProvider('r2');
    expect(JSON.parse(JSON.stringify(s.section.form.value))).toEqual({ ...bucket('old'), id });
  });
});
