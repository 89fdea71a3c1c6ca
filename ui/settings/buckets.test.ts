import { describe, expect, it } from 'vitest';
import { addBucket, bucket, setupEach, silencedErrors } from '../testing/bucketsSection';
import { flush } from '../testing/fakes';
import { blankForm } from './bucketFields';

silencedErrors();

describe('the dialog', () => {
  const s = setupEach();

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

  it('the screen going away closes a dialog it left open, running the close steps', async () => {
    await s.store.db.buckets.put(bucket('only'));
    s.section.open();
    s.section.dispose();
    await flush();
    expect(s.state.modal.isShow.value).toBe(false);
    expect(s.defaultId()).toBe(1);
  });
});
