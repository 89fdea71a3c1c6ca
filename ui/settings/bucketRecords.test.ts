import { describe, expect, it } from 'vitest';
import { addBucket, bucket, setup, setupEach, silencedErrors } from '../testing/bucketsSection';
import { flush } from '../testing/fakes';

silencedErrors();

describe('the default bucket', () => {
  it('the first bucket becomes the default when the dialog closes after Save', async () => {
    const s = setup();
    await addBucket(s, bucket('photos'));
    expect(s.section.list.value.map((b) => b.id)).toEqual([1]);
    expect(s.defaultId()).toBe(1);
    // A second bucket does not take it over.
    await addBucket(s, bucket('docs'));
    expect(s.section.list.value.map((b) => b.bucketName)).toEqual(['photos', 'docs']);
    expect(s.defaultId()).toBe(1);
  });

  it('deleting the default leaves none; one left becomes default on the next close; two left do not', async () => {
    const s = setup();
    for (const name of ['a', 'b', 'c']) await s.store.db.buckets.put(bucket(name));
    s.section.setDefault(1);

    await s.section.remove(1);
    expect(s.defaultId()).toBeUndefined();
    expect('defaultBucketId' in s.state.appSetting.value).toBe(false);
    expect(s.section.list.value.map((b) => b.id)).toEqual([2, 3]);

    // Two left: no closing of the dialog chooses one.
    s.section.open();
    s.state.closeModal();
    await flush();
    expect(s.defaultId()).toBeUndefined();

    await s.section.remove(3);
    expect(s.defaultId()).toBeUndefined(); // not chosen by the delete itself
    s.section.open();
    s.state.closeModal();
    await flush();
    expect(s.defaultId()).toBe(2);
  });

  it('deleting another bucket keeps the default; Set as Default moves it', async () => {
    const s = setup();
    for (const name of ['a', 'b', 'c']) await s.store.db.buckets.put(bucket(name));
    s.section.setDefault(2);
    await s.section.remove(3);
    expect(s.defaultId()).toBe(2);
    s.section.setDefault(1);
    expect(s.defaultId()).toBe(1);
  });

  it('a default naming no stored bucket is cleared by the next delete', async () => {
    const s = setup();
    for (const name of ['a', 'b']) await s.store.db.buckets.put(bucket(name));
    s.state.updateSettings({ defaultBucketId: 42 });
    await s.section.remove(1);
    expect(s.defaultId()).toBeUndefined();
  });
});

describe('the dialog', () => {
  const s = setupEach();

  it('editing keeps the id and the default marker', async () => {
    await addBucket(s, bucket('photos', { customDomain: 'https://old.example.com' }));
    s.section.open(1);
    await flush();
    expect(s.section.editedId.value).toBe(1);
    expect(s.section.form.value).toEqual({ ...bucket('photos', { customDomain: 'https://old.example.com' }), id: 1 });
    s.section.setField('customDomain', 'https://new.example.com');
    await s.section.check();
    await s.section.save();
    await flush();
    expect(await s.store.db.buckets.list()).toEqual([
      { ...bucket('photos', { customDomain: 'https://new.example.com' }), id: 1 },
    ]);
    expect(s.defaultId()).toBe(1);
  });

  it('Save stores the public URL in its normal form, and refuses one that is no http(s) address', async () => {
    s.section.open();
    s.section.setField('bucketName', 'photos');
    s.section.setField('customDomain', 'cdn.example.com/');
    await s.section.check();
    await s.section.save();
    await flush();
    expect((await s.store.db.buckets.list())[0].customDomain).toBe('https://cdn.example.com');

    s.section.open(1);
    await flush();
    s.section.setField('customDomain', 'https://cdn.example.com/?v=2');
    await s.section.check();
    await s.section.save();
    expect(s.section.publicUrlInvalid.value).toBe(true);
    expect(s.state.modal.isShow.value).toBe(true);
    expect((await s.store.db.buckets.list())[0].customDomain).toBe('https://cdn.example.com');
    // Typing again clears the refusal; a fixed address saves.
    s.section.setField('customDomain', 'https://cdn.example.com/v2/');
    expect(s.section.publicUrlInvalid.value).toBe(false);
    await s.section.save();
    await flush();
    expect((await s.store.db.buckets.list())[0].customDomain).toBe('https://cdn.example.com/v2');
  });

  it('Save refuses a name template with an unknown placeholder, naming it; an empty one is the global', async () => {
    s.section.open();
    s.section.setField('bucketName', 'photos');
    s.section.setField('nameTemplate', '{year}/{md5:99}.{ext}');
    await s.section.check();
    await s.section.save();
    expect(s.section.nameTemplateInvalid.value).toBe('{md5:99}');
    expect(await s.store.db.buckets.list()).toEqual([]);
    s.section.setField('nameTemplate', '{year}/{md5:8}.{ext}');
    expect(s.section.nameTemplateInvalid.value).toBe('');
    await s.section.save();
    await flush();
    expect((await s.store.db.buckets.list())[0].nameTemplate).toBe('{year}/{md5:8}.{ext}');
  });

  it('a failed write on Save keeps the dialog open with its form', async () => {
    s.store.db.buckets.put = () => Promise.reject(new Error('disk full'));
    s.section.open();
    s.section.setField('bucketName', 'photos');
    await s.section.check();
    await s.section.save();
    expect(s.state.modal.isShow.value).toBe(true);
    expect(s.section.form.value.bucketName).toBe('photos');
    expect(s.section.verified.value).toBe(true);
    expect(s.section.saving.value).toBe(false);
  });

  it('Save refuses an account and bucket already registered; editing that same record saves', async () => {
    await addBucket(s, bucket('photos'));
    s.section.open();
    for (const name of ['bucketName', 'accountId', 'accessKey', 'secretKey'] as const) s.section.setField(name, bucket('photos')[name]);
    await s.section.check();
    await s.section.save();
    expect(s.section.duplicate.value).toBe(true);
    expect(s.state.modal.isShow.value).toBe(true);
    expect(await s.store.db.buckets.list()).toHaveLength(1);
    s.section.setField('bucketName', 'photos-2');
    expect(s.section.duplicate.value).toBe(false);
    s.state.closeModal();

    s.section.open(1);
    await flush();
    s.section.setField('secretKey', 'new secret');
    await s.section.check();
    await s.section.save();
    await flush();
    expect((await s.store.db.buckets.list()).map((r) => r.secretKey)).toEqual(['new secret']);
  });
});

describe('buckets on other services', () => {
  it('the same bucket name on two services is no duplicate; twice at one endpoint is', async () => {
    const s = setup();
    await s.store.db.buckets.put(bucket('b'));
    await s.store.db.buckets.put(bucket('b', { accountId: '', provider: 'other', endpointUrl: 'https://minio.lan' }));
    s.section.open();
    s.section.setProvider('aws');
    s.section.setField('bucketName', 'b');
    s.section.setField('region', 'us-east-1');
    await s.section.check();
    await s.section.save();
    await flush();
    expect(s.section.duplicate.value).toBe(false);
    expect(await s.store.db.buckets.list()).toHaveLength(3);

    s.section.open();
    s.section.setProvider('other');
    s.section.setField('bucketName', 'b');
    s.section.setField('endpointUrl', 'https://minio.lan/');
    await s.section.check();
    await s.section.save();
    expect(s.section.duplicate.value).toBe(true);
  });
});
