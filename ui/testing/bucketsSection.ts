// The Settings screen's Buckets section over an in-memory store, with the
// frame's real close handling, for the tests of the section and its parts.
import { type MockInstance, afterEach, beforeEach, expect, vi } from 'vitest';
import { startModalCloseHandling } from '../frame/modal';
import { type AppState, createAppState } from '../state/appState';
import type { BucketRecord } from '../state/types';
import { blankForm } from '../settings/bucketFields';
import { createBucketsSection } from '../settings/buckets';
import { flush, memoryDb } from './fakes';

export const bucket = (name: string, over: Partial<BucketRecord> = {}): BucketRecord => ({
  ...blankForm(),
  bucketName: name,
  accountId: 'acc',
  accessKey: 'AK',
  secretKey: 'SK',
  ...over,
});

export function setup() {
  const store = memoryDb();
  const state: AppState = createAppState();
  const stopClose = startModalCloseHandling(state);
  const ping = vi.fn<(record: BucketRecord) => Promise<unknown>>(async () => null);
  const section = createBucketsSection({ db: store.db, state, ping: (r) => ping(r), dialog: () => 'dialog' });
  const defaultId = () => state.appSetting.value.defaultBucketId;
  return { store, state, ping, section, defaultId, stopClose };
}

export type Setup = ReturnType<typeof setup>;

/** A set-up made anew before each test of the group that calls this. */
export function setupEach(): Setup {
  const each = {} as Setup;
  beforeEach(() => Object.assign(each, setup()));
  return each;
}

/** Opens the dialog for a new bucket, checks and saves it; resolves once the close steps have run. */
export async function addBucket({ section }: Setup, record: BucketRecord) {
  section.open();
  for (const name of ['bucketName', 'accountId', 'accessKey', 'secretKey', 'customDomain'] as const) {
    section.setField(name, record[name]);
  }
  await section.check();
  expect(section.verified.value).toBe(true);
  await section.save();
  await flush();
}

/** Silences console.error in each test of the file; answers the test's spy, to read what was logged. */
export function silencedErrors(): () => MockInstance<typeof console.error> {
  let errors: MockInstance<typeof console.error>;
  beforeEach(() => {
    errors = vi.spyOn(console, 'error').mockImplementation(() => {});
  });
  afterEach(() => errors.mockRestore());
  return () => errors;
}
