import { type MockInstance, afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { startModalCloseHandling } from '../frame/modal';
import { type AppState, createAppState } from '../state/appState';
import type { BucketRecord } from '../state/types';
import { flush, memoryDb } from '../testing/fakes';
import { blankForm, createBucketsSection } from './buckets';

const URL_OK = 'https://abc123.r2.cloudflarestorage.com/my-bucket';

const bucket = (name: string, over: Partial<BucketRecord> = {}): BucketRecord => ({
  ...blankForm(),
  bucketName: name,
  accountId: 'acc',
  accessKey: 'AK',
  secretKey: 'SK',
  ...over,
});

// A Settings screen over an in-memory store, with the frame's real close handling.
function setup() {
  const store = memoryDb();
  const state: AppState = createAppState();
  const stopClose = startModalCloseHandling(state);
  const ping = vi.fn<(record: BucketRecord) => Promise<unknown>>(async () => null);
  const section = createBucketsSection({ db: store.db, state, ping: (r) => ping(r), dialog: () => 'dialog' });
  const defaultId = () => state.appSetting.value.defaultBucketId;
  return { store, state, ping, section, defaultId, stopClose };
}

type Setup = ReturnType<typeof setup>;

/** Opens the dialog for a new bucket, checks and saves it; resolves once the close steps have run. */
async function addBucket({ section }: Setup, record: BucketRecord) {
  section.open();
  for (const name of ['bucketName', 'accountId', 'accessKey', 'secretKey', 'customDomain'] as const) {
    section.setField(name, record[name]);
  }
  await section.check();
  expect(section.verified.value).toBe(true);
  await section.save();
  await flush();
}

let errors: MockInstance<typeof console.error>;
beforeEach(() => {
  errors = vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => errors.mockRestore());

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
    expect(errors.mock.calls.some((args: unknown[]) => args[0] === 'Invalid S3 API URL')).toBe(logged);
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
  let s: Setup;
  beforeEach(() => {
    s = setup();
  });

  it('Check: busy while it runs, the engine error shown unchanged, then success with the alert and Save', async () => {
    let answer!: { resolve(v: unknown): void; reject(e: unknown): void };
    s.ping.mockImplementation(() => new Promise((resolve, reject) => (answer = { resolve, reject })));
    s.section.open();
    s.section.setField('secretKey', 'wrong');

    const first = s.section.check();
    expect(s.section.checking.value).toBe(true);
    expect(s.ping).toHaveBeenCalledTimes(1);
    expect(s.ping.mock.calls[0][0]).toEqual({ ...blankForm(), secretKey: 'wrong' });
    void s.section.check(); // pressed again while busy: no second call
    expect(s.ping).toHaveBeenCalledTimes(1);
    answer.reject('service error');
    await first;
    expect(s.section.checking.value).toBe(false);
    expect(s.section.checkError.value).toBe('service error');
    expect(s.section.verified.value).toBe(false);
    expect(s.state.alertMessage.value).toBe('');

    s.section.setField('secretKey', 'right');
    const second = s.section.check();
    expect(s.section.checkError.value).toBe(''); // cleared as the new check starts
    answer.resolve(null);
    await second;
    expect(s.section.verified.value).toBe(true);
    expect(s.state.alertMessage.value).toBe('success');
  });

  it('Check sends the whole form record, empty fields included', async () => {
    s.ping.mockRejectedValue('failed to construct request');
    s.section.open();
    await s.section.check();
    expect(s.ping.mock.calls[0][0]).toEqual(blankForm());
    expect(s.section.checkError.value).toBe('failed to construct request');
  });

  it('changing a checked field after a passed check asks for a new check; the custom domain does not', async () => {
    s.section.open();
    await s.section.check();
    s.section.setField('customDomain', 'https://cdn.example.com');
    expect(s.section.verified.value).toBe(true);
    for (const name of ['bucketName', 'accountId', 'accessKey', 'secretKey'] as const) {
      await s.section.check();
      s.section.setField(name, 'changed');
      expect(s.section.verified.value, name).toBe(false);
    }
    // A field changed while the check runs was not what passed.
    const running = s.section.check();
    s.section.setField('secretKey', 'typed during the check');
    await running;
    expect(s.section.verified.value).toBe(false);
  });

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

  it('however it closes, the next opening starts blank, in the form view, asking for a check', async () => {
    s.section.open();
    s.section.setField('s3Api', 'nonsense');
    s.section.setField('accessKey', 'AK');
    await s.section.check();
    s.section.helpView.value = true;
    s.state.closeModal();
    expect(s.section.shown.value).toBe(false);
    expect(s.state.modal.children.value).toBeNull();

    s.section.open();
    expect(s.section.form.value).toEqual(blankForm());
    expect([s.section.s3ApiInvalid.value, s.section.verified.value, s.section.helpView.value]).toEqual([false, false, false]);
    expect(s.section.editedId.value).toBeNull();
    expect(s.state.modal.onClose.value).not.toBeNull();
  });

  it("a click outside keeps a new bucket's typing for the next opening; an edited bucket's is dropped", async () => {
    s.section.open();
    s.section.setField('bucketName', 'half-typed');
    s.state.modal.closedByBackdrop.value = true;
    s.state.closeModal();
    s.section.open();
    expect(s.section.form.value.bucketName).toBe('half-typed');
    s.state.closeModal();
    s.section.open();
    expect(s.section.form.value).toEqual(blankForm());
    s.state.closeModal();

    await addBucket(s, bucket('photos'));
    s.section.open(1);
    await flush();
    s.section.setField('bucketName', 'renamed');
    s.state.modal.closedByBackdrop.value = true;
    s.state.closeModal();
    s.section.open();
    expect(s.section.form.value).toEqual(blankForm());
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

  it('an answer that arrives after its dialog closed changes nothing', async () => {
    let answer!: (v: unknown) => void;
    s.ping.mockImplementation(() => new Promise((resolve) => (answer = resolve)));
    s.section.open();
    const running = s.section.check();
    s.state.closeModal();
    s.section.open();
    answer(null);
    await running;
    expect(s.section.verified.value).toBe(false);
    expect(s.section.checking.value).toBe(false);
    expect(s.state.alertMessage.value).toBe('');
  });

  it('the screen going away closes a dialog it left open, running the close steps', async () => {
    await s.store.db.buckets.put(bucket('only'));
    s.section.open();
    s.section.dispose();
    await flush();
    expect(s.state.modal.isShow.value).toBe(false);
    expect(s.defaultId()).toBe(1);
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
