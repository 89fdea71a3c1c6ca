// The add-bucket dialog's form: the record typed, the marks on fields found
// wrong, and how each edit changes them. An edit of what the check sends asks
// for a new check; the S3 API URL fills in the bucket name and the account ID.
import { batch, signal } from '@preact/signals';
import type { BucketRecord } from '../state/types';
import { type Provider, isRegion, normaliseEndpoint, providerOf, regionOf } from '../state/provider';
import { CHECKED_FIELDS, type FormField, blankForm } from './bucketFields';
import { parseS3Api } from './s3Api';

export function createBucketForm() {
  const form = signal<BucketRecord>(blankForm());
  const verified = signal(false);
  const s3ApiInvalid = signal(false);
  const publicUrlInvalid = signal(false);
  const nameTemplateInvalid = signal('');
  const duplicate = signal(false);
  const endpointInvalid = signal(false);
  const regionInvalid = signal(false);

  const updateForm = (patch: Partial<BucketRecord>) => {
    const before = form.value;
    const after = { ...before, ...patch };
    batch(() => {
      form.value = after;
      if (CHECKED_FIELDS.some((name) => before[name] !== after[name])) verified.value = false;
    });
  };

  // A bucket not on R2 needs a region (Amazon S3) or an endpoint (other
  // services) before anything is sent; the endpoint is kept in its normal form.
  const placeIsUsable = () => {
    const record = form.value;
    const provider = providerOf(record);
    if (provider === 'r2') return true;
    const endpoint = provider === 'other' ? normaliseEndpoint(record.endpointUrl ?? '') : '';
    const regionOk = isRegion(regionOf(record));
    batch(() => {
      endpointInvalid.value = endpoint === null;
      regionInvalid.value = !regionOk;
      if (endpoint && endpoint !== record.endpointUrl) form.value = { ...record, endpointUrl: endpoint };
    });
    return endpoint !== null && regionOk;
  };

  return {
    form,
    verified,
    s3ApiInvalid,
    publicUrlInvalid,
    nameTemplateInvalid,
    duplicate,
    endpointInvalid,
    regionInvalid,
    placeIsUsable,

    setField(name: FormField, value: string) {
      if (name === 'customDomain') publicUrlInvalid.value = false;
      if (name === 'nameTemplate') nameTemplateInvalid.value = '';
      if (name === 'endpointUrl') endpointInvalid.value = false;
      if (name === 'region') regionInvalid.value = false;
      if (name === 'accountId' || name === 'bucketName' || name === 's3Api' || name === 'endpointUrl' || name === 'region')
        duplicate.value = false;
      if (name !== 's3Api') {
        updateForm({ [name]: value });
        return;
      }
      // Taking the bucket name and the account ID from the S3 API URL.
      batch(() => {
        updateForm({ s3Api: value });
        s3ApiInvalid.value = false;
        const parsed = parseS3Api(value);
        switch (parsed.kind) {
          case 'empty':
            return;
          case 'notUrl':
            console.error('Invalid S3 API URL');
            s3ApiInvalid.value = true;
            return;
          case 'mismatch':
            s3ApiInvalid.value = true;
            return;
          case 'ok':
            updateForm({ accountId: parsed.accountId, bucketName: parsed.bucketName });
        }
      });
    },

    setProvider(provider: Provider) {
      batch(() => {
        // Records of R2 keep their form as before: no provider field.
        updateForm({ provider: provider === 'r2' ? undefined : provider });
        endpointInvalid.value = false;
        regionInvalid.value = false;
        duplicate.value = false;
      });
    },

    setPathStyle(on: boolean) {
      updateForm({ pathStyle: on });
    },
  };
}

export type BucketForm = ReturnType<typeof createBucketForm>;
