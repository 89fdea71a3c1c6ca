// The rules of the upload queue: the bucket chosen at first, the global path,
// edits of single rows, and what `r2_upload` is sent.
import type { AppState } from '../state/appState';
import { objectKey } from '../state/items';
import type { Question } from '../frame/confirm';
import type { PreparedCopies } from '../pictures/prepared';
import type { SentUploads } from '../frame/sent';
import type { Texts } from '../texts';
import { type ImagesService, type PictureSize, type PreparedCopy, type PrepareFailure, type UnpreparedItem, imageOptions, prepareImages } from '../pictures/imagePrep';
import { type KeyReport, rowList } from '../keys/keyChecks';
import type { BucketRecord, FileSource, SelectedBucket, UploadItem, UploadProgress } from '../state/types';
import { type EndpointArg, type ProxyArg, serviceArgs } from '../state/provider';
import { transferLimits } from './limits';

/** The default bucket when it still exists, else the first; none without buckets. */
export function pickBucket(records: readonly BucketRecord[], defaultBucketId: number | undefined): SelectedBucket | null {
  const chosen = records.find((record) => defaultBucketId !== undefined && record.id === defaultBucketId) ?? records[0];
  return chosen ? { value: chosen, label: chosen.bucketName } : null;
}

/**
 * The global path changed from `previous` to `next`: every item that still has
 * the prefix the field last gave (`previous`) takes the new one. Items whose
 * prefix was changed by hand keep it. Answers the same list when nothing moved.
 */
export function applyGlobalPath(files: readonly UploadItem[], previous: string, next: string): readonly UploadItem[] {
  if (previous === next) return files;
  let changed = false;
  const updated = files.map((item) => {
    if (item.remoteFilenamePrefix !== previous) return item;
    changed = true;
    // Spelled out rather than spread: several times faster over a queue of thousands.
    return { id: item.id, type: item.type, source: item.source, remoteFilename: item.remoteFilename, remoteFilenamePrefix: next };
  });
  return changed ? updated : files;
}

export function updateItem(files: readonly UploadItem[], index: number, patch: Partial<UploadItem>): UploadItem[] {
  const updated = files.slice();
  updated[index] = { ...files[index], ...patch };
  return updated;
}

export function moveItem<T>(list: readonly T[], from: number, to: number): T[] {
  const moved = list.slice();
  const [item] = moved.splice(from, 1);
  moved.splice(to, 0, item);
  return moved;
}

/** One element of `files` as `r2_upload` takes it. */
export interface UploadFile {
  id: string;
  type: UploadItem['type'];
  source: FileSource;
  remoteFilename: string;
  remoteFilenamePrefix: string;
}

/** The bucket as the upload commands take it: its keys, its link domain, and its record's id for the upload journal. */
export interface BucketArgs {
  bucketName: string;
  accountId: string;
  accessKey: string;
  secretKey: string;
  domain?: string;
  bucketId?: number;
  endpoint?: EndpointArg;
  proxy?: ProxyArg;
}

export interface UploadArgs extends BucketArgs {
  files: UploadFile[];
}

export function bucketArgs(bucket: BucketRecord): BucketArgs {
  const args: BucketArgs = {
    bucketName: bucket.bucketName,
    accountId: bucket.accountId,
    accessKey: bucket.accessKey,
    secretKey: bucket.secretKey,
    ...serviceArgs(bucket),
  };
  // No custom domain: the argument is left out, and the engine links to the account endpoint.
  if (bucket.customDomain !== '') args.domain = bucket.customDomain;
  if (bucket.id !== undefined) args.bucketId = bucket.id;
  return args;
}

/** The arguments of `r2_upload`: the bucket's keys and the queue in order, each name the full object key. */
export function uploadArgs(bucket: BucketRecord, files: readonly UploadItem[]): UploadArgs {
  return {
    ...bucketArgs(bucket),
    files: files.map((item) => ({
      id: item.id,
      type: item.type,
      source: item.source,
      remoteFilename: objectKey(item),
      remoteFilenamePrefix: item.remoteFilenamePrefix,
    })),
  };
}

export interface SubmitDeps {
  state: AppState;
  invoke: <T>(command: string, args?: object) => Promise<T>;
  navigate: (route: string) => void;
  /** The alert text of a failed submission. */
  failedText: () => string;
  /** Where the press is remembered, for its items' buckets and for copying its links when it ends. */
  sent?: SentUploads;
  /** Prepares pictures as Settings ask; without it pictures go as they are. */
  images?: ImagesService;
  /** Where copies of prepared pictures are kept until their items end. */
  prepared?: PreparedCopies;
  /** The alert text of a picture that could not be prepared; `tooLarge` when refused for its size. */
  prepareFailedText?: (name: string, reason: string, tooLarge?: PictureSize) => string;
  /** The queue items to send; the whole queue unless given. */
  items?: readonly UploadItem[];
  /** Takes the final reports of items that ended before they could be sent (a picture not prepared). */
  endedUnsent?: (reports: UploadProgress[]) => void;
  /** The alert of a press that went without some pictures: its first line, each reason as shown, the line of those not named. */
  unpreparedTexts?: () => { heading: (count: number) => string; reason: (text: string) => string; more: (count: number) => string };
}

/**
 * Hands the queue to the engine, its pictures first prepared as Settings ask.
 * On success the queue empties and the Transfer screen opens; on failure of
 * the call the queue stays as it was and an alert says so. A picture that
 * cannot be prepared fails its own item, which the Transfer list shows with
 * why, while the others go; when none can go, nothing is sent and the queue
 * stays. Answers whether it was handed over; nothing without a bucket.
 */
export async function submitUpload(deps: SubmitDeps): Promise<boolean> {
  const { state, invoke, navigate, failedText, sent: presses, prepared } = deps;
  const bucket = state.selectedBucket.value;
  if (!bucket) return false;
  const sent = deps.items ?? state.files.value;
  // Without picture options the call goes out at once, in the same turn.
  const options = deps.images ? imageOptions(state.appSetting.value) : null;
  const ready =
    options && deps.images
      ? await prepareImages(sent, options, deps.images)
      : { items: sent, copies: new Map<string, PreparedCopy>(), failed: [] as UnpreparedItem[] };
  if (ready.failed.length > 0) {
    for (const { failure } of ready.failed) console.error('skiff: a picture was not prepared:', failure);
    tellUnprepared(ready.failed, ready.items.length === 0, deps);
    if (ready.items.length === 0) return false;
  }
  const args = { ...uploadArgs(bucket.value, ready.items), ...transferLimits(state.appSetting.value) };
  const unsent = uploadArgs(bucket.value, ready.failed.map(({ item }) => item)).files;
  // Retry sends an item again from its original, not from a prepared copy that is gone by then.
  const original = new Map(sent.map((item) => [item.id, { type: item.type, source: item.source }]));
  // The items that failed belong to the press too: its end and its count take them in.
  const press = presses?.add(
    bucket.value,
    [...args.files, ...unsent].map((file) => ({ id: file.id, key: file.remoteFilename, source: original.get(file.id) })),
  );
  prepared?.add(ready.copies);
  try {
    await invoke('r2_upload', args);
  } catch (err) {
    console.error('skiff: r2_upload failed:', err);
    if (press) presses?.drop(press);
    prepared?.drop(ready.copies.keys());
    state.showAlert(failedText());
    return false;
  }
  if (unsent.length > 0) deps.endedUnsent?.(ready.failed.map(({ item, failure }) => unpreparedReport(item, failure)));
  // Items that arrived while the call ran were not sent: they stay queued.
  const sentIds = new Set(sent.map((item) => item.id));
  state.files.value = state.files.value.filter((item) => !sentIds.has(item.id));
  navigate('/transfer');
  return true;
}

/** The final report of an item whose picture could not be prepared, in the form of the engine's failures. */
export function unpreparedReport(item: UploadItem, failure: PrepareFailure, now: () => number = Date.now): UploadProgress {
  return {
    fileId: item.id,
    filename: objectKey(item),
    url: '',
    status: { error: { message: failure.reason, code: 'UPLOAD_ERROR' } },
    timestamp: Math.floor(now() / 1000),
  };
}

/** The pictures named in the alert of a press that went without them: at most this many, then how many more. */
export const UNPREPARED_SHOWN = 5;

// A press that went without some pictures says so one picture a line, so that
// the banner wraps rather than cut the reasons off; one that sent nothing
// names its picture as before.
function tellUnprepared(failed: readonly UnpreparedItem[], nothingSent: boolean, deps: SubmitDeps) {
  const { state, prepareFailedText, unpreparedTexts } = deps;
  if (nothingSent || !unpreparedTexts) {
    const { itemName, reason, tooLarge } = failed[0].failure;
    state.showAlert(prepareFailedText ? prepareFailedText(itemName, reason, tooLarge) : reason);
    return;
  }
  const t = unpreparedTexts();
  const lines = failed.slice(0, UNPREPARED_SHOWN).map(({ item, failure }) => `${objectKey(item)}: ${t.reason(failure.reason)}`);
  if (failed.length > UNPREPARED_SHOWN) lines.push(t.more(failed.length - UNPREPARED_SHOWN));
  state.showAlert([t.heading(failed.length), ...lines].join('\n'));
}

/**
 * Why the queue cannot go, one line per kind of refusal, rows named (at most
 * five, then how many more); empty when every key can be sent.
 */
export function refusedKeysText(report: KeyReport, texts: Texts): string {
  const t = texts.keyChecks;
  const rows = (list: number[]) => rowList(list, (count) => t.more.replace('{count}', String(count)));
  const folders = new Set(report.folderKeys);
  const others = report.refused.filter((row) => !folders.has(row));
  const lines: string[] = [];
  if (others.length > 0) lines.push(t.refused.replace('{rows}', rows(others)));
  if (folders.size > 0) lines.push(t.refusedFolder.replace('{rows}', rows(report.folderKeys)));
  return lines.join('\n');
}

/**
 * Whether the keys let the queue go: refused keys stop it with an alert that
 * names their rows; keys shared by several rows go only if the user says so.
 */
export async function keysAllowUpload(
  report: KeyReport,
  { state, texts, ask }: { state: AppState; texts: Texts; ask: (question: Question) => Promise<boolean> },
): Promise<boolean> {
  const t = texts.keyChecks;
  const rows = (list: number[]) => rowList(list, (count) => t.more.replace('{count}', String(count)));
  if (report.refused.length > 0) {
    state.showAlert(refusedKeysText(report, texts));
    return false;
  }
  if (report.duplicates.length === 0) return true;
  return ask({ text: t.duplicates.replace('{rows}', rows(report.duplicates)), yes: t.uploadAnyway, no: t.cancel });
}
