// The stored buckets as the Settings screen changes them: the list read
// again, Save of the dialog's record, delete, and the default bucket.
import { batch, signal } from '@preact/signals';
import type { AppState } from '../state/appState';
import type { Database } from '../state/db';
import type { BucketRecord } from '../state/types';
import { normalisePublicUrl } from '../state/publicUrl';
import { samePlace } from '../state/provider';
import { parseTemplate } from '../keys/nameTemplate';
import type { BucketForm } from './bucketForm';

const byId = (a: BucketRecord, b: BucketRecord) => (a.id ?? 0) - (b.id ?? 0);

/** `session`: the dialog's openings so far; Save's answer for an earlier one changes nothing there. */
export function createBucketRecords(
  { form, verified, placeIsUsable, publicUrlInvalid, nameTemplateInvalid, duplicate }: BucketForm,
  session: () => number,
  { db, state, known = [] }: { db: Database; state: AppState; known?: readonly BucketRecord[] },
) {
  const list = signal<BucketRecord[]>([...known]);
  const saving = signal(false);

  const clearDefault = () => {
    const { defaultBucketId: _gone, ...rest } = state.appSetting.value;
    state.appSetting.value = rest;
  };

  const stored = {
    list,
    saving,

    async refresh(): Promise<BucketRecord[] | null> {
      try {
        const records = [...(await db.buckets.list())].sort(byId);
        list.value = records;
        return records;
      } catch (err) {
        console.error('skiff: the bucket list could not be read', err);
        return null;
      }
    },

    setDefault(id: number) {
      state.updateSettings({ defaultBucketId: id });
    },

    async remove(id: number): Promise<void> {
      try {
        await db.buckets.delete(id);
      } catch (err) {
        console.error('skiff: the bucket could not be deleted', err);
      }
      const records = await stored.refresh();
      const current = state.appSetting.value.defaultBucketId;
      if (records && current !== undefined && !records.some((r) => r.id === current)) clearDefault();
    },

    async save(): Promise<void> {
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
      const opened = session();
      saving.value = true;
      try {
        // The same account and bucket twice would only give two names to one place.
        const others = await db.buckets.list();
        if (others.some((r) => r.id !== form.value.id && samePlace(r, form.value))) {
          if (opened === session()) duplicate.value = true;
          return;
        }
        await db.buckets.put({ ...form.value, customDomain: publicUrl.value });
        if (opened === session()) state.closeModal();
      } catch (err) {
        // The dialog stays open; the user may try again.
        console.error('skiff: the bucket could not be saved', err);
      } finally {
        saving.value = false;
      }
    },
  };
  return stored;
}
