// The Buckets section of the Settings screen and its add-bucket dialog, as
// state and operations without markup: the list, the form record, the dialog
// state, checking with the engine, saving, deleting and the default bucket.
import { type ReadonlySignal, type Signal, batch, signal } from '@preact/signals';
import type { ComponentChildren } from 'preact';
import type { AppState } from '../state/appState';
import type { Database } from '../state/db';
import type { BucketRecord } from '../state/types';
import { normalisePublicUrl } from '../state/publicUrl';
import { parseTemplate } from '../keys/nameTemplate';
import { type CheckResult, explainCheck } from '../buckets/explain';
import { parseS3Api } from './s3Api';
import { type Provider, isRegion, normaliseEndpoint, providerOf, regionOf, samePlace } from '../state/provider';
import type { Texts } from '../texts';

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
const CHECKED_FIELDS: ReadonlyArray<keyof BucketRecord> = [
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

export interface BucketsDeps {
  db: Database;
  state: AppState;
  /** The engine's `r2_ping`: resolves when the bucket is reachable, rejects with its error text. */
  ping(record: BucketRecord): Promise<unknown>;
  /** The engine's `r2_check`: what went wrong, in parts; absent where nothing explains failures. */
  check?(record: BucketRecord): Promise<CheckResult>;
  /** What the modal host shows for the dialog. */
  dialog(section: BucketsSection): ComponentChildren;
  /** The text table in force when an explanation arrives. */
  texts?: () => Texts;
}

export interface BucketsSection {
  /** All bucket records, ascending `id`. */
  list: ReadonlySignal<BucketRecord[]>;
  form: ReadonlySignal<BucketRecord>;
  shown: ReadonlySignal<boolean>;
  /** `id` of the bucket being edited; null for a new one. */
  editedId: ReadonlySignal<number | null>;
  helpView: Signal<boolean>;
  checking: ReadonlySignal<boolean>;
  /** The last check passed: Save takes the place of Check. */
  verified: ReadonlySignal<boolean>;
  checkError: ReadonlySignal<string>;
  /** A plainer word on the last failed check, in the language shown; empty when there is none. */
  checkExplanation: ReadonlySignal<string>;
  /** The S3 API field holds something that is not an R2 S3 API URL. */
  s3ApiInvalid: ReadonlySignal<boolean>;
  /** Save found the public URL unusable; cleared when it is edited. */
  publicUrlInvalid: ReadonlySignal<boolean>;
  /** Save found the account and bucket already registered under another record. */
  duplicate: ReadonlySignal<boolean>;
  /** Save found a placeholder the name template does not know (the placeholder as typed); empty otherwise. */
  nameTemplateInvalid: ReadonlySignal<string>;
  /** Check found the endpoint URL unusable; cleared when it is edited. */
  endpointInvalid: ReadonlySignal<boolean>;
  /** Check found the region missing or not a region name; cleared when it is edited. */
  regionInvalid: ReadonlySignal<boolean>;
  saving: ReadonlySignal<boolean>;

  /** Reads the list again; resolves to the records read, or null when the read failed. */
  refresh(): Promise<BucketRecord[] | null>;
  setDefault(id: number): void;
  remove(id: number): Promise<void>;
  /** Opens the dialog, on the stored record `id` when given. */
  open(id?: number): void;
  setField(name: FormField, value: string): void;
  /** The service the bucket is on; its own fields follow. */
  setProvider(provider: Provider): void;
  setPathStyle(on: boolean): void;
  check(): Promise<void>;
  save(): Promise<void>;
  /** The screen goes away: a dialog it left open closes. */
  dispose(): void;
}

const errorText = (err: unknown) => (typeof err === 'string' ? err : err instanceof Error ? err.message : String(err));

const byId = (a: BucketRecord, b: BucketRecord) => (a.id ?? 0) - (b.id ?? 0);

export function createBucketsSection({ db, state, ping, check: explainFailure, dialog, texts }: BucketsDeps): BucketsSection {
  const list = signal<BucketRecord[]>([]);
  const form = signal<BucketRecord>(blankForm());
  const shown = signal(false);
  const editedId = signal<number | null>(null);
  const helpView = signal(false);
  const checking = signal(false);
  const verified = signal(false);
  const checkError = signal('');
  const checkExplanation = signal('');
  const s3ApiInvalid = signal(false);
  const publicUrlInvalid = signal(false);
  const nameTemplateInvalid = signal('');
  const duplicate = signal(false);
  const endpointInvalid = signal(false);
  const regionInvalid = signal(false);
  const saving = signal(false);
  // Counts openings of the dialog; answers that arrive after their dialog closed are dropped.
  let session = 0;

  const clearDefault = () => {
    const { defaultBucketId: _gone, ...rest } = state.appSetting.value;
    state.appSetting.value = rest;
  };

  const updateForm = (patch: Partial<BucketRecord>) => {
    const before = form.value;
    const after = { ...before, ...patch };
    batch(() => {
      form.value = after;
      if (CHECKED_FIELDS.some((name) => before[name] !== after[name])) verified.value = false;
    });
  };

  const closeSteps = () => {
    session += 1;
    // A new bucket's typing survives a click outside the dialog; Cancel and Escape clear it.
    const keepDraft = state.modal.closedByBackdrop.peek() && form.value.id === undefined;
    const draft = form.value;
    void section.refresh().then((records) => {
      if (records?.length === 1 && state.appSetting.value.defaultBucketId === undefined && records[0].id !== undefined) {
        state.updateSettings({ defaultBucketId: records[0].id });
      }
    });
    batch(() => {
      form.value = keepDraft ? draft : blankForm();
      if (!keepDraft) s3ApiInvalid.value = false;
      publicUrlInvalid.value = false;
      nameTemplateInvalid.value = '';
      endpointInvalid.value = false;
      regionInvalid.value = false;
      duplicate.value = false;
      shown.value = false;
      editedId.value = null;
      // Each opening starts with the form view and asks for its own check.
      helpView.value = false;
      verified.value = false;
      checking.value = false;
      checkError.value = '';
      checkExplanation.value = '';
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

  const section: BucketsSection = {
    list,
    form,
    shown,
    editedId,
    helpView,
    checking,
    verified,
    checkError,
    checkExplanation,
    s3ApiInvalid,
    publicUrlInvalid,
    nameTemplateInvalid,
    endpointInvalid,
    regionInvalid,
    duplicate,
    saving,

    async refresh() {
      try {
        const records = [...(await db.buckets.list())].sort(byId);
        list.value = records;
        return records;
      } catch (err) {
        console.error('skiff: the bucket list could not be read', err);
        return null;
      }
    },

    setDefault(id) {
      state.updateSettings({ defaultBucketId: id });
    },

    async remove(id) {
      try {
        await db.buckets.delete(id);
      } catch (err) {
        console.error('skiff: the bucket could not be deleted', err);
      }
      const records = await section.refresh();
      const current = state.appSetting.value.defaultBucketId;
      if (records && current !== undefined && !records.some((r) => r.id === current)) clearDefault();
    },

    open(id) {
      if (shown.value) return;
      session += 1;
      const opened = session;
      batch(() => {
        editedId.value = id ?? null;
        shown.value = true;
      });
      state.openModal(dialog(section));
      state.modal.onClose.value = closeSteps;
      if (id === undefined) return;
      db.buckets.get(id).then(
        (record) => {
          if (record && opened === session) form.value = record;
        },
        (err: unknown) => console.error('skiff: the bucket could not be read', err),
      );
    },

    setField(name, value) {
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

    setProvider(provider) {
      batch(() => {
        // Records of R2 keep their form as before: no provider field.
        updateForm({ provider: provider === 'r2' ? undefined : provider });
        endpointInvalid.value = false;
        regionInvalid.value = false;
        duplicate.value = false;
      });
    },

    setPathStyle(on) {
      updateForm({ pathStyle: on });
    },

    async check() {
      if (checking.value) return;
      if (!placeIsUsable()) return;
      const opened = session;
      const sent = form.value;
      batch(() => {
        checking.value = true;
        checkError.value = '';
        checkExplanation.value = '';
      });
      try {
        await ping(sent);
        if (opened !== session) return;
        // Fields changed while the check ran were not what passed.
        verified.value = CHECKED_FIELDS.every((name) => form.value[name] === sent[name]);
        state.showAlert('success');
      } catch (err) {
        if (opened !== session) return;
        batch(() => {
          verified.value = false;
          checkError.value = errorText(err);
        });
        // The engine's text stays as it is; a plainer word follows under it when one fits.
        if (explainFailure && texts) {
          const result = await explainFailure(sent).catch((why: unknown) => {
            console.error('skiff: r2_check failed', why);
            return null;
          });
          if (result && opened === session) checkExplanation.value = explainCheck(result, texts());
        }
      } finally {
        if (opened === session) checking.value = false;
      }
    },

    async save() {
      if (saving.value || !verified.value || !placeIsUsable()) return;
      // Stored in the form links are made from: a scheme, no trailing "/".
      const publicUrl = normalisePublicUrl(form.value.customDomain);
      const template = parseTemplate(form.value.nameTemplate ?? '');
      if (!publicUrl.ok || !template.ok) {
        batch(() => {
          publicUrlInvalid.value = !publicUrl.ok;
          nameTemplateInvalid.value = template.ok ? '' : template.placeholder;
        });
        return;
      }
      const opened = session;
      saving.value = true;
      try {
        // The same account and bucket twice would only give two names to one place.
        const others = await db.buckets.list();
        if (others.some((r) => r.id !== form.value.id && samePlace(r, form.value))) {
          if (opened === session) duplicate.value = true;
          return;
        }
        await db.buckets.put({ ...form.value, customDomain: publicUrl.value });
        if (opened === session) state.closeModal();
      } catch (err) {
        // The dialog stays open; the user may try again.
        console.error('skiff: the bucket could not be saved', err);
      } finally {
        saving.value = false;
      }
    },

    dispose() {
      if (shown.value && state.modal.onClose.value === closeSteps) state.closeModal();
    },
  };
  return section;
}
