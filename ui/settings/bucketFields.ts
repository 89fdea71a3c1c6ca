// The add-bucket dialog's fields on each service, the record a new bucket
// starts from, and which fields the check sends.
import type { BucketRecord } from '../state/types';
import type { Provider } from '../state/provider';

export type FormField =
  | 's3Api'
  | 'bucketName'
  | 'accountId'
  | 'accessKey'
  | 'secretKey'
  | 'customDomain'
  | 'nameTemplate'
  | 'region'
  | 'endpointUrl';

type FieldList = ReadonlyArray<{ name: FormField; required: boolean; masked?: boolean }>;

/** The dialog's fields for an R2 bucket in display order; required ones carry the "*" marker. */
export const FORM_FIELDS: FieldList = [
  { name: 's3Api', required: false },
  { name: 'bucketName', required: true },
  { name: 'accountId', required: true },
  { name: 'accessKey', required: true },
  { name: 'secretKey', required: true, masked: true },
  { name: 'customDomain', required: false },
  { name: 'nameTemplate', required: false },
];

const KEYS_AND_LINKS: FieldList = FORM_FIELDS.slice(3);

/** The dialog's fields for a bucket on each service, in display order. */
export const PROVIDER_FIELDS: Readonly<Record<Provider, FieldList>> = {
  r2: FORM_FIELDS,
  aws: [{ name: 'bucketName', required: true }, { name: 'region', required: true }, ...KEYS_AND_LINKS],
  other: [
    { name: 'endpointUrl', required: true },
    { name: 'region', required: false },
    { name: 'bucketName', required: true },
    ...KEYS_AND_LINKS,
  ],
};

// What the check sends to the service; a change to any of them asks for a new check.
export const CHECKED_FIELDS: ReadonlyArray<keyof BucketRecord> = [
  'bucketName',
  'accountId',
  'accessKey',
  'secretKey',
  'provider',
  'region',
  'endpointUrl',
  'pathStyle',
];

export const blankForm = (): BucketRecord => ({
  type: 'r2',
  bucketName: '',
  accountId: '',
  accessKey: '',
  secretKey: '',
  customDomain: '',
  s3Api: '',
});
