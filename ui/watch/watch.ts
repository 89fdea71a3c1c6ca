// Watched folders on the page's side: the shell is told which folders to
// watch (and which of them follow links), and each file it hands over ("watch-upload") goes as a quick upload
// to its folder's bucket, named by the folder's template. Its final report
// decides what the shell remembers: gone up (never again), failed (not again
// unless it changes), or out of reach: the folder pauses, its bucket is asked
// now and then, and once it answers the folder resumes and catches up.
import { type ReadonlySignal, effect, signal } from '@preact/signals';
import type { Bridge } from '../bridge/bridge';
import { isKept, isRunning } from '../frame/status';
import type { QuickOutcome, QuickSource } from '../quick/quickUpload';
import type { AppState } from '../state/appState';
import type { BucketRecord, UploadProgress, WatchedFolder } from '../state/types';

/** A file as the shell saw it when it stopped changing. */
export interface WatchedFile {
  folder: string;
  path: string;
  size: number;
  modified: number;
}

export interface WatchService {
  /** The folders to watch, and those of them whose links go too. */
  configure(folders: string[], followLinks: string[]): Promise<{ missing: string[] }>;
  begin(folder: string): Promise<void>;
  uploaded(file: WatchedFile): Promise<void>;
  failed(file: WatchedFile): Promise<void>;
  later(file: WatchedFile): Promise<void>;
  pause(folder: string, paused: boolean): Promise<void>;
}

export function watchService(call: Bridge['invoke']): WatchService {
  const none = () => undefined;
  return {
    configure: (folders, followLinks) => call<{ missing: string[] }>('configure', { folders, followLinks }),
    begin: (folder) => call<null>('begin', { folder }).then(none),
    uploaded: (file) => call<null>('uploaded', file).then(none),
    failed: (file) => call<null>('failed', file).then(none),
    later: (file) => call<null>('later', file).then(none),
    pause: (folder, paused) => call<null>('pause', { folder, paused }).then(none),
  };
}

/** A folder's path as the shell keys it: no trailing separator. */
export const folderKey = (path: string) => (path.length > 1 ? path.replace(/[\\/]+$/, '') : path);

export const watchedFolders = (state: AppState): WatchedFolder[] => state.appSetting.value.watchedFolders ?? [];

export interface WatchStatus {
  /** Paused folders (by key) and the bucket name they wait for. */
  paused: ReadonlySignal<ReadonlyMap<string, string>>;
  /** Folders (by key) the shell could not find. */
  missing: ReadonlySignal<ReadonlySet<string>>;
}

export interface WatchDeps {
  state: AppState;
  listen: Bridge['listen'];
  service: WatchService;
  quick: { run(from: QuickSource): Promise<QuickOutcome<unknown>> };
  buckets: () => Promise<BucketRecord[]>;
  /** Resolves when the bucket answers, rejects when it cannot be reached. */
  ping: (bucket: BucketRecord) => Promise<unknown>;
  /** How often a paused folder's bucket is asked. */
  probeMs?: number;
  log?: (...args: unknown[]) => void;
}

// The engine's texts for a service that was not reached at all; "service error" is an
// answer (refused keys, no such bucket) and does not pass by waiting.
const UNREACHABLE: ReadonlySet<string> = new Set(['dispatch failure', 'request has timed out']);

/** The failure may pass by itself: the service was not reached, or the engine kept the upload for Resume. */
function outOfReach(report: UploadProgress): boolean {
  const { status } = report;
  if (isKept(status)) return true;
  return typeof status === 'object' && status !== null && 'error' in status && UNREACHABLE.has(status.error.message);
}

export const PROBE_MS = 10_000;

export function createWatch({ state, listen, service, quick, buckets, ping, probeMs = PROBE_MS, log = console.error }: WatchDeps) {
  const paused = signal<ReadonlyMap<string, string>>(new Map());
  const missing = signal<ReadonlySet<string>>(new Set());
  // Items sent from a watched folder, by fileId, until their final report.
  const sent = new Map<string, WatchedFile>();
  // Final reports may come before the upload call answers: the latest few are kept for it.
  const finals = new Map<string, UploadProgress>();
  const FINALS_KEPT = 100;
  const probes = new Map<string, ReturnType<typeof setInterval>>();
  const report = (what: string) => (err: unknown) => log(`skiff: watched folder: ${what}`, err);

  const resume = (folder: string) => {
    clearInterval(probes.get(folder));
    probes.delete(folder);
    const next = new Map(paused.peek());
    next.delete(folder);
    paused.value = next;
    service.pause(folder, false).catch(report('not resumed'));
  };

  const pause = (folder: string, bucket: BucketRecord) => {
    if (probes.has(folder)) return;
    paused.value = new Map(paused.peek()).set(folder, bucket.bucketName);
    service.pause(folder, true).catch(report('not paused'));
    probes.set(
      folder,
      setInterval(() => {
        ping(bucket).then(() => probes.has(folder) && resume(folder), () => {});
      }, probeMs),
    );
  };

  const bucketOf = async (folder: WatchedFolder): Promise<BucketRecord | undefined> => {
    try {
      return (await buckets()).find((record) => record.id === folder.bucketId);
    } catch (err) {
      report('the bucket list cannot be read')(err);
      return undefined;
    }
  };

  const take = async (file: WatchedFile) => {
    const folder = watchedFolders(state).find((entry) => folderKey(entry.path) === file.folder);
    const bucket = folder && (await bucketOf(folder));
    if (!folder || !bucket) return service.failed(file);
    if (paused.peek().has(file.folder)) return service.later(file);
    const value = { ...bucket, nameTemplate: folder.template || bucket.nameTemplate };
    const outcome = await quick.run({ paths: [file.path], bucket: { value, label: bucket.bucketName } });
    const ids = 'ids' in outcome ? outcome.ids : [];
    if (ids.length === 0) return service.failed(file);
    for (const id of ids) sent.set(id, file);
    for (const id of ids) {
      const final = finals.get(id);
      if (final) ended(final);
    }
  };

  const ended = (progress: UploadProgress) => {
    if (isRunning(progress.status)) return;
    const file = sent.get(progress.fileId);
    if (!file) {
      finals.set(progress.fileId, progress);
      if (finals.size > FINALS_KEPT) finals.delete(finals.keys().next().value as string);
      return;
    }
    sent.delete(progress.fileId);
    finals.delete(progress.fileId);
    if (progress.status === 'success') return void service.uploaded(file).catch(report('not remembered'));
    if (!outOfReach(progress)) return void service.failed(file).catch(report('failure not noted'));
    service.later(file).catch(report('not put back'));
    const folder = watchedFolders(state).find((entry) => folderKey(entry.path) === file.folder);
    if (folder) void bucketOf(folder).then((bucket) => bucket && pause(file.folder, bucket));
  };

  const start = (): (() => void) => {
    let asked = 0;
    const stopConfigure = effect(() => {
      const folders = watchedFolders(state).map((folder) => folderKey(folder.path));
      const following = watchedFolders(state).filter((folder) => folder.followLinks === true).map((folder) => folderKey(folder.path));
      const call = ++asked;
      for (const folder of probes.keys()) if (!folders.includes(folder)) resume(folder);
      service.configure(folders, following).then(
        (answer) => call === asked && (missing.value = new Set(answer.missing)),
        report('the folders could not be watched'),
      );
    });
    const stops = [
      stopConfigure,
      listen<WatchedFile>('watch-upload', (file) => void take(file).catch(report('a file was not sent'))),
      listen<UploadProgress>('upload-progress', ended),
    ];
    return () => {
      stops.forEach((stop) => stop());
      for (const probe of probes.values()) clearInterval(probe);
      probes.clear();
    };
  };

  /** A folder added in Settings: watching begins now, whatever it held before. */
  const add = (folder: WatchedFolder) => {
    state.updateSettings({ watchedFolders: [...watchedFolders(state), folder] });
    service.begin(folderKey(folder.path)).catch(report('watching did not begin'));
  };

  const status: WatchStatus = { paused, missing };
  return { start, add, status };
}

export type Watch = ReturnType<typeof createWatch>;
