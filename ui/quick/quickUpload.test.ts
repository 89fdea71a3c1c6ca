import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createAppState } from '../state/appState';
import type { BucketRecord, UploadItem } from '../state/types';
import { en } from '../texts';
import { createQuickUpload } from './quickUpload';

const bucket = (id: number): BucketRecord => ({
  id, type: 'r2', bucketName: `b${id}`, accountId: 'a', accessKey: 'k', secretKey: 's', customDomain: '', s3Api: '',
});
const item = (id: string): UploadItem => ({ id, type: 'text', source: { fileContent: id }, remoteFilename: `${id}.txt`, remoteFilenamePrefix: '' });

function setUp({
  records = [bucket(1), bucket(2)],
  adds = [item('new')] as UploadItem[],
  keysAllow = true,
  claimCaptureKey = undefined as ((key: string, at: Date) => Promise<string>) | undefined,
} = {}) {
  const state = createAppState();
  state.updateSettings({ defaultBucketId: 2 });
  state.files.value = [item('queued')];
  const submitted: string[][] = [];
  const told: string[] = [];
  let release: () => void = () => {};
  const intake = {
    importClipboard: vi.fn(async () => {
      if (adds.length === 0) state.showAlert(en.quick.emptyClipboard);
      state.files.value = [...state.files.value, ...adds];
    }),
    selectFiles: vi.fn(async () => {
      state.files.value = [...state.files.value, item('chosen')];
    }),
    addPaths: vi.fn(async (paths: readonly string[]) => {
      state.files.value = [...state.files.value, ...paths.map((path) => item(path))];
      return paths.length;
    }),
    addImageItem: vi.fn((_base64: string, name?: string) => {
      state.files.value = [...state.files.value, item(name ?? 'pasted')];
    }),
  };
  const quick = createQuickUpload({
    state,
    intake,
    buckets: async () => records,
    keysAllow: async () => keysAllow,
    submit: (items) =>
      new Promise<true>((resolve) => {
        submitted.push(items.map((i) => i.id));
        release = () => resolve(true);
      }),
    tell: (text) => void told.push(text),
    now: () => new Date(2026, 11, 16, 9, 5, 7),
    claimCaptureKey,
  });
  return { state, quick, intake, submitted, told, release: () => release() };
}

describe('quick upload', () => {
  let errors: unknown[][];
  beforeEach(() => {
    errors = [];
    vi.spyOn(console, 'error').mockImplementation((...args) => void errors.push(args));
  });
  afterEach(() => vi.restoreAllMocks());

  it('sends a capture under the capture name template, the default one until Settings hold another', async () => {
    const { state, quick, intake, submitted, release } = setUp();
    const done = quick.run({ capture: 'iVBORw0KGgo' });
    await vi.waitFor(() => expect(submitted).toEqual([['shots/2026-12-16_090507.png']]));
    release();
    await done;
    state.updateSettings({ captureNameTemplate: 'caps/{year}{month}/{name}.{ext}' });
    const second = quick.run({ capture: 'iVBORw0KGgo' });
    await vi.waitFor(() => expect(submitted).toHaveLength(2));
    release();
    await second;
    expect(intake.addImageItem.mock.calls.map((call) => call[1])).toEqual(['shots/2026-12-16_090507.png', 'caps/202612/capture.png']);
  });

  it('sends a capture under the key claimed for its name and moment, which keeps it apart from other captures', async () => {
    const claims: Array<[string, number]> = [];
    const claimCaptureKey = async (key: string, at: Date) => {
      claims.push([key, at.getTime()]);
      return key.replace(/\.png$/, '-2.png');
    };
    const { quick, submitted, release } = setUp({ claimCaptureKey });
    const done = quick.run({ capture: 'iVBORw0KGgo' });
    await vi.waitFor(() => expect(submitted).toEqual([['shots/2026-12-16_090507-2.png']]));
    release();
    await done;
    expect(claims).toEqual([['shots/2026-12-16_090507.png', new Date(2026, 11, 16, 9, 5, 7).getTime()]]);
  });

  it('sends only what the clipboard added, to the default bucket when none is selected yet', async () => {
    const { state, quick, submitted, release } = setUp();
    const done = quick.run('clipboard');
    await vi.waitFor(() => expect(submitted).toEqual([['new']]));
    release();
    // The run answers what the press answered (the upload server waits on it).
    expect(await done).toEqual({ sent: true, ids: ['new'] });
    expect(state.selectedBucket.value?.value.id).toBe(2);
    expect(state.files.value.map((i) => i.id)).toEqual(['queued', 'new']); // submit (here a stand-in) removes what it sent
  });

  it('from the tray\'s "Upload files…" sends the chosen files', async () => {
    const { quick, intake, submitted, release } = setUp();
    const done = quick.run('files');
    await vi.waitFor(() => expect(submitted).toEqual([['chosen']]));
    release();
    await done;
    expect(intake.importClipboard).not.toHaveBeenCalled();
  });

  it('sends the paths the shell was given, and only those', async () => {
    const { state, quick, intake, submitted, release } = setUp();
    const done = quick.run({ paths: ['/home/a/one.png', '/home/a/album'] });
    await vi.waitFor(() => expect(submitted).toEqual([['/home/a/one.png', '/home/a/album']]));
    release();
    await done;
    expect(intake.addPaths).toHaveBeenCalledWith(['/home/a/one.png', '/home/a/album']);
    expect(intake.importClipboard).not.toHaveBeenCalled();
    expect(intake.selectFiles).not.toHaveBeenCalled();
    expect(state.selectedBucket.value?.value.id).toBe(2);
  });

  it('sends the files of the paths in the order given, however their listings arrived', async () => {
    const { state, quick, intake, submitted, release } = setUp();
    const file = (path: string): UploadItem => ({ id: path, type: 'file', source: { filePath: path }, remoteFilename: path, remoteFilenamePrefix: '' });
    intake.addPaths.mockImplementationOnce(async () => {
      // The lone files answered before the folder's listing; "albums.png" is not in "album".
      const arrived = ['/home/a/albums.png', '/home/a/b.png', '/home/a/album/1.png', '/home/a/album/2.png'].map(file);
      state.files.value = [...state.files.value, ...arrived];
      return arrived.length;
    });
    const done = quick.run({ paths: ['/home/a/b.png', '/home/a/album', '/home/a/albums.png'] });
    await vi.waitFor(() => expect(submitted).toHaveLength(1));
    expect(submitted[0]).toEqual(['/home/a/b.png', '/home/a/album/1.png', '/home/a/album/2.png', '/home/a/albums.png']);
    release();
    await done;
  });

  it('sends paths that name a bucket to that bucket, puts the selection back and answers what it sent', async () => {
    const { state, quick, intake, submitted, release } = setUp();
    state.selectedBucket.value = { value: bucket(1), label: 'b1' };
    let during: number | undefined;
    intake.addPaths.mockImplementationOnce(async (paths) => {
      during = state.selectedBucket.value?.value.id;
      state.files.value = [...state.files.value, ...paths.map((path) => item(path))];
      return paths.length;
    });
    const done = quick.run({ paths: ['/w/shot.png'], bucket: { value: bucket(2), label: 'b2' } });
    await vi.waitFor(() => expect(submitted).toEqual([['/w/shot.png']]));
    expect(during).toBe(2);
    release();
    expect(await done).toMatchObject({ ids: ['/w/shot.png'] });
    expect(state.selectedBucket.value?.value.id).toBe(1);
  });

  it('keeps a selected bucket', async () => {
    const { state, quick, release } = setUp();
    state.selectedBucket.value = { value: bucket(1), label: 'b1' };
    const done = quick.run('clipboard');
    await vi.waitFor(() => expect(state.files.value).toHaveLength(2));
    release();
    await done;
    expect(state.selectedBucket.value?.value.id).toBe(1);
  });

  it.each([
    ['an empty clipboard', { adds: [] }, en.quick.emptyClipboard],
    ['no bucket', { records: [] }, en.common.noBucketWarning],
  ])('with %s sends nothing and tells the desktop why', async (_case, options, text) => {
    const { state, quick, submitted, told } = setUp(options);
    expect(await quick.run('clipboard')).toEqual({ problem: text });
    expect(submitted).toEqual([]);
    expect(told).toEqual([text]);
    expect(state.alertMessage.value).toBe(text);
  });

  it('refused keys stop it, and the items stay queued', async () => {
    const { state, quick, submitted } = setUp({ keysAllow: false });
    state.showAlert('Row 2: the key is refused');
    expect(await quick.run('clipboard')).toEqual({ problem: 'Row 2: the key is refused' });
    expect(submitted).toEqual([]);
    expect(state.files.value.map((i) => i.id)).toEqual(['queued', 'new']);
  });

  it('a second run waits for the first to be handed over, and sends only its own items', async () => {
    const { state, quick, intake, submitted, release } = setUp();
    const first = quick.run('clipboard');
    const second = quick.run('files');
    await vi.waitFor(() => expect(submitted).toHaveLength(1));
    expect(intake.selectFiles).not.toHaveBeenCalled();
    state.files.value = state.files.value.filter((i) => i.id !== 'new');
    release();
    await first;
    await vi.waitFor(() => expect(submitted).toEqual([['new'], ['chosen']]));
    release();
    await second;
    expect(errors).toEqual([]);
  });
});
