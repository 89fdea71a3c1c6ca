// The Buckets section of the Settings screen and its add-bucket dialog, as
// state and operations without markup: the dialog's opening and closing, over
// its form (bucketForm), its check (bucketCheck) and the stored records
// (bucketRecords).
import { type ReadonlySignal, type Signal, batch, signal } from '@preact/signals';
import type { ComponentChildren } from 'preact';
import type { Database } from '../state/db';
import type { BucketRecord } from '../state/types';
import type { Provider } from '../state/provider';
import { type FormField, blankForm } from './bucketFields';
import { type CheckDeps, createBucketCheck } from './bucketCheck';
import { createBucketForm } from './bucketForm';
import { createBucketRecords } from './bucketRecords';

export interface BucketsDeps extends CheckDeps {
  db: Database;
  /** What the modal host shows for the dialog. */
  dialog(section: BucketsSection): ComponentChildren;
  /** The list as an earlier visit read it, shown until this one's read arrives. */
  known?: readonly BucketRecord[];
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

export function createBucketsSection({ db, state, ping, check, dialog, texts, known = [] }: BucketsDeps): BucketsSection {
  const shown = signal(false);
  const editedId = signal<number | null>(null);
  const helpView = signal(false);
  // Counts openings of the dialog; answers that arrive after their dialog closed are dropped.
  let session = 0;
  const opening = () => session;

  const editing = createBucketForm();
  const { form, verified, s3ApiInvalid, publicUrlInvalid, nameTemplateInvalid, duplicate, endpointInvalid, regionInvalid } = editing;
  const { checking, checkError, checkExplanation, ...checks } = createBucketCheck(editing, opening, { state, ping, check, texts });
  const { list, saving, ...stored } = createBucketRecords(editing, opening, { db, state, known });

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
    ...stored,
    ...checks,
    setField: editing.setField,
    setProvider: editing.setProvider,
    setPathStyle: editing.setPathStyle,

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


    dispose() {
      if (shown.value && state.modal.onClose.value === closeSteps) state.closeModal();
    },
  };
  return section;
}
