import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createAppState } from '../state/appState';
import { clipboardWith, manualEngine } from '../testing/fakeIntake';
import { flush } from '../testing/fakes';
import { en } from '../texts';
import { createNaming } from '../keys/naming';
import { type ClipboardReader, type FileDetail, SKIPPED_SHOWN, createIntake } from './intake';

const detail = (id: string, path: string, relativePath: string): FileDetail => ({ id, path, relativePath, isDir: false });
const AT = new Date(2025, 2, 5, 9, 7, 2);

describe('intake', () => {
  let errors: unknown[][];
  beforeEach(() => {
    errors = [];
    vi.spyOn(console, 'error').mockImplementation((...args) => void errors.push(args));
  });
  afterEach(() => vi.restoreAllMocks());

  function setUp(held: Parameters<typeof clipboardWith>[0] = {}, failOn?: keyof ClipboardReader) {
    const state = createAppState();
    const engine = manualEngine();
    const { clipboard, reads } = clipboardWith(held, failOn);
    const openDialog = vi.fn(async () => null as string[] | null);
    const intake = createIntake({ invoke: engine.invoke, state, clipboard, openDialog, now: () => AT, separator: '/' });
    return { state, engine, reads, openDialog, intake };
  }

  it('lists every path at once and queues their files in the order the paths were given', async () => {
    const { state, engine, intake } = setUp();
    const done = intake.addPaths(['/data/photos', '/data/one.txt', '/data/empty']);
    expect(engine.calls.map((c) => c.path)).toEqual(['/data/photos', '/data/one.txt', '/data/empty']);
    engine.calls[1].resolve([detail('f3', '/data/one.txt', '/one.txt')]);
    await flush();
    // The later path's answer waits for the first one's.
    expect(state.files.value).toEqual([]);
    engine.calls[2].resolve([]);
    engine.calls[0].resolve([
      detail('f1', '/data/photos/a.jpg', '/photos/a.jpg'),
      detail('f2', '/data/photos/sub/b.jpg', '/photos/sub/b.jpg'),
    ]);
    expect(await done).toBe(3);
    expect(state.files.value).toEqual([
      { id: 'f1', type: 'file', source: { filePath: '/data/photos/a.jpg' }, remoteFilename: 'photos/a.jpg', remoteFilenamePrefix: '' },
      { id: 'f2', type: 'file', source: { filePath: '/data/photos/sub/b.jpg' }, remoteFilename: 'photos/sub/b.jpg', remoteFilenamePrefix: '' },
      { id: 'f3', type: 'file', source: { filePath: '/data/one.txt' }, remoteFilename: 'one.txt', remoteFilenamePrefix: '' },
    ]);
    expect(state.alertMessage.value).toBe('');
  });

  it('keeps the order of 200 picked files whose answers come in a scrambled order, showing each run as soon as it is whole', async () => {
    const { state, engine, intake } = setUp();
    const names = Array.from({ length: 200 }, (_, i) => `${String(i + 1).padStart(3, '0')}.jpg`);
    const done = intake.addPaths(names.map((name) => `/data/${name}`));
    // A fixed scramble: 0, 3, 4, 9, 2, … every index once.
    const order = names.map((_, i) => (i * 37 + 11) % 200);
    for (const [step, i] of order.entries()) {
      engine.calls[i].resolve([detail(`f${i}`, `/data/${names[i]}`, `/${names[i]}`)]);
      await flush();
      const answered = new Set(order.slice(0, step + 1));
      let whole = 0;
      while (answered.has(whole)) whole += 1;
      expect(state.files.value.map((f) => f.remoteFilename)).toEqual(names.slice(0, whole));
    }
    expect(await done).toBe(200);
    expect(state.files.value.map((f) => f.remoteFilename)).toEqual(names);
  });

  it('a path that cannot be listed raises the alert and leaves the other paths alone', async () => {
    const { state, engine, intake } = setUp();
    const done = intake.addPaths(['/gone', '/data/a.txt']);
    engine.calls[0].reject('无法读取文件信息：No such file or directory (os error 2)');
    engine.calls[1].resolve([detail('f1', '/data/a.txt', '/a.txt')]);
    await done;
    expect(state.alertMessage.value).toBe(en.tools.getFileDetailsFailed);
    expect(state.files.value.map((f) => f.remoteFilename)).toEqual(['a.txt']);
    expect(String(errors[0])).toContain('/gone');
  });

  it('queues the rest of a folder and names what it left out, and why, in one alert in the chosen language', async () => {
    const { state, engine, intake } = setUp();
    const done = intake.addPaths(['/data/album', '/data/other']);
    const gone = '无法获取文件元数据：No such file or directory (os error 2)';
    const loop = '无法获取文件元数据：Too many levels of symbolic links (os error 40)';
    engine.calls[0].resolve({
      files: [detail('f1', '/data/album/a.jpg', '/album/a.jpg')],
      skipped: [
        { path: '/data/album/dangling', relativePath: '/album/dangling', error: gone },
        { path: '/data/album/inner/again', relativePath: '/album/inner/again', error: loop },
      ],
    });
    engine.calls[1].resolve({ files: [], skipped: [{ path: '/data/other/up', relativePath: '/other/up', error: loop }] });
    expect(await done).toBe(1);
    expect(state.files.value.map((f) => f.remoteFilename)).toEqual(['album/a.jpg']);
    expect(state.alertMessage.value).toBe([
      'Left out of the queue (3):',
      "album/dangling: Cannot read the file's details: No such file or directory (os error 2)",
      "album/inner/again: Cannot read the file's details: Too many levels of symbolic links (os error 40)",
      "other/up: Cannot read the file's details: Too many levels of symbolic links (os error 40)",
    ].join('\n'));

    state.updateSettings({ locale: 'zh' });
    state.alertMessage.value = '';
    const again = intake.addPaths(['/data/album']);
    engine.calls[2].resolve({ files: [], skipped: [{ path: '/data/album/dangling', relativePath: '/album/dangling', error: gone }] });
    await again;
    expect(state.alertMessage.value).toBe('未加入队列（1 个）：\nalbum/dangling: 无法获取文件元数据：No such file or directory (os error 2)');
  });

  it(`names at most ${SKIPPED_SHOWN} left-out entries, then how many more`, async () => {
    const { state, engine, intake } = setUp();
    const done = intake.addPaths(['/data/many']);
    const skipped = Array.from({ length: SKIPPED_SHOWN + 3 }, (_, i) => ({ path: `/data/many/${i}`, relativePath: `/many/${i}`, error: 'x' }));
    engine.calls[0].resolve({ files: [], skipped });
    await done;
    const lines = state.alertMessage.value.split('\n');
    expect(lines).toHaveLength(SKIPPED_SHOWN + 2);
    expect(lines[0]).toBe(`Left out of the queue (${SKIPPED_SHOWN + 3}):`);
    expect(lines.at(-1)).toBe('… and 3 more');
  });

  it('names new items by the template in force; a file that cannot be hashed keeps its plain name', async () => {
    const state = createAppState();
    state.updateSettings({ nameTemplate: '{year}/{dir}{md5:6}.{ext}' });
    const engine = manualEngine();
    const hashFile = async (path: string) => {
      if (path.endsWith('locked.bin')) throw 'Permission denied (os error 13)';
      return path.endsWith('a.jpg') ? 'aaaaaa'.padEnd(32, '0') : 'bbbbbb'.padEnd(32, '0');
    };
    const naming = createNaming({ state, hashFile });
    const { clipboard } = clipboardWith({ text: 'hello' });
    const intake = createIntake({ invoke: engine.invoke, state, clipboard, openDialog: async () => null, now: () => AT, separator: '/', naming });
    const done = intake.addPaths(['/data/photos']);
    engine.calls[0].resolve([
      detail('f1', '/data/photos/a.jpg', '/photos/a.jpg'),
      detail('f2', '/data/photos/sub/b', '/photos/sub/b'),
      detail('f3', '/data/photos/locked.bin', '/photos/locked.bin'),
    ]);
    await done;
    await intake.importClipboard();
    expect(state.files.value.map((f) => f.remoteFilename)).toEqual([
      '2025/photos/aaaaaa.jpg',
      '2025/photos/sub/bbbbbb',
      'photos/locked.bin',
      // The md5 of "hello", made in the page.
      '2025/5d4140.txt',
    ]);
    expect(state.alertMessage.value).toBe(en.names.hashFailed);
  });

  it('items pasted within one second get distinct names; a new second starts plain again', async () => {
    let at = AT;
    const state = createAppState();
    const { clipboard } = clipboardWith({ text: 'again', image: 'iVBORw0KGgoAAAA' });
    const intake = createIntake({ invoke: manualEngine().invoke, state, clipboard, openDialog: async () => null, now: () => at });
    await intake.importClipboard();
    await intake.importClipboard();
    intake.addImageItem('/9j/4AAQ');
    at = new Date(AT.getTime() + 1000);
    await intake.importClipboard();
    expect(state.files.value.map((f) => f.remoteFilename)).toEqual([
      '2025-03-05_09-07-02.txt',
      '2025-03-05_09-07-02.png',
      '2025-03-05_09-07-02-2.txt',
      '2025-03-05_09-07-02-2.png',
      '2025-03-05_09-07-02.jpg',
      '2025-03-05_09-07-03.txt',
      '2025-03-05_09-07-03.png',
    ]);
  });

  it('imports text first, then the image, then files; text and image get distinct ids', async () => {
    const { state, engine, reads, intake } = setUp({ text: 'hello', image: 'iVBORw0KGgoAAAA', files: ['/data/c.txt'] });
    const done = intake.importClipboard();
    await vi.waitFor(() => expect(engine.calls).toHaveLength(1));
    engine.calls[0].resolve([detail('f1', '/data/c.txt', '/c.txt')]);
    await done;
    expect(reads).toEqual(['hasText', 'readText', 'hasImage', 'readImage', 'hasFiles', 'readFiles']);
    const [text, image, file] = state.files.value;
    expect(text).toMatchObject({ type: 'text', source: { fileContent: 'hello' }, remoteFilename: '2025-03-05_09-07-02.txt' });
    expect(image).toMatchObject({
      type: 'image',
      source: { fileContent: 'data:image/png;base64,iVBORw0KGgoAAAA' },
      remoteFilename: '2025-03-05_09-07-02.png',
      remoteFilenamePrefix: '',
    });
    expect(file).toMatchObject({ id: 'f1', remoteFilename: 'c.txt' });
    expect(text.id).toMatch(/^\d+$/);
    expect(Number(image.id)).toBeGreaterThan(Number(text.id));
  });

  it.each([
    ['readImage', ['text']],
    ['hasText', []],
    ['readFiles', ['text', 'image']],
  ] as const)('a failing %s stops the import, keeps earlier items and tells only the log', async (failOn, kept) => {
    const { state, engine, intake } = setUp({ text: 't', image: 'R0lGODlhAA', files: ['/x'] }, failOn);
    await intake.importClipboard();
    expect(state.files.value.map((f) => f.type)).toEqual(kept);
    expect(engine.calls).toHaveLength(0);
    expect(state.alertMessage.value).toBe('');
    expect(errors.some((line) => line[0] === 'clipboard error:')).toBe(true);
  });

  it.each([
    ['nothing at all', {}],
    ['an empty file list', { files: [] }],
    ['an empty text', { text: '' }],
    ['an empty text and an empty file list', { text: '', files: [] }],
  ])('a clipboard holding %s adds nothing and says so in an alert', async (_what, held) => {
    const { state, engine, intake } = setUp(held);
    await intake.importClipboard();
    expect(state.files.value).toEqual([]);
    expect(engine.calls).toHaveLength(0);
    expect(state.alertMessage.value).toBe(en.quick.emptyClipboard);
    expect(errors).toEqual([]);
  });

  it('a text of blanks on the clipboard is still an item, without the alert', async () => {
    const { state, intake } = setUp({ text: ' \n\t' });
    await intake.importClipboard();
    expect(state.files.value.map((f) => [f.type, f.source])).toEqual([['text', { fileContent: ' \n\t' }]]);
    expect(state.alertMessage.value).toBe('');
  });

  it('an empty text beside an image or files leaves only those', async () => {
    const { state, engine, intake } = setUp({ text: '', image: 'iVBORw0KGgoAAAA', files: ['/data/a.txt'] });
    const done = intake.importClipboard();
    await flush();
    engine.calls[0].resolve([detail('f1', '/data/a.txt', '/a.txt')]);
    await done;
    expect(state.files.value.map((f) => f.type)).toEqual(['image', 'file']);
    expect(state.alertMessage.value).toBe('');
  });

  it('text items keep text and name as given, empty ones too', () => {
    const { state, intake } = setUp();
    intake.addTextItem('', '');
    intake.addTextItem(' body ', ' name ');
    expect(state.files.value.map((f) => [f.type, f.source, f.remoteFilename])).toEqual([
      ['text', { fileContent: '' }, ''],
      ['text', { fileContent: ' body ' }, ' name '],
    ]);
  });

  it.each([
    [false, ['/data/a.txt', '/data/b.txt']],
    [true, ['/data/photos', '/data/docs']],
  ])('the open dialog (folders: %s) passes what was chosen to addPaths; cancelling adds nothing', async (directory, chosen) => {
    const { engine, openDialog, intake } = setUp();
    openDialog.mockResolvedValueOnce(chosen).mockResolvedValueOnce(null).mockResolvedValueOnce([]);
    const select = directory ? intake.selectFolders : intake.selectFiles;
    void select();
    await vi.waitFor(() => expect(engine.calls).toHaveLength(2));
    expect(engine.calls.map((c) => c.path)).toEqual(chosen);
    await select();
    await select();
    expect(openDialog.mock.calls).toEqual([[{ directory }], [{ directory }], [{ directory }]]);
    expect(engine.calls).toHaveLength(2);
  });

  it('takes every drop into the queue and empties drag.paths, until stopped', async () => {
    const { state, engine, intake } = setUp();
    const stop = intake.startDroppedPathsIntake();
    // Others watching drag.paths see every drop before it is taken.
    const seen: string[][] = [];
    state.drag.paths.subscribe((paths) => void (paths.length && seen.push(paths)));
    state.setDroppedPaths(['/data/photos', '/data/a.txt']);
    await flush();
    expect(state.drag.paths.value).toEqual([]);
    expect(engine.calls.map((c) => c.path)).toEqual(['/data/photos', '/data/a.txt']);
    // Two drops in one moment: both are taken.
    state.setDroppedPaths(['/data/b']);
    state.setDroppedPaths(['/data/c']);
    await flush();
    expect(engine.calls.map((c) => c.path).slice(2)).toEqual(['/data/b', '/data/c']);
    expect(state.drag.paths.value).toEqual([]);
    expect(seen).toEqual([['/data/photos', '/data/a.txt'], ['/data/b'], ['/data/c']]);
    stop();
    state.setDroppedPaths(['/data/late']);
    await flush();
    expect(engine.calls).toHaveLength(4);
    expect(state.drag.paths.value).toEqual(['/data/late']);
  });

  it('announces how many items a drop added once they are queued; a drop that adds none is not announced', async () => {
    const state = createAppState();
    const engine = manualEngine();
    const announced: number[] = [];
    const { clipboard } = clipboardWith({});
    const intake = createIntake({
      invoke: engine.invoke, state, clipboard, openDialog: async () => null, now: () => AT, separator: '/',
      announceDrop: (count) => announced.push(count),
    });
    const stop = intake.startDroppedPathsIntake();
    state.setDroppedPaths(['/data/photos', '/data/gone']);
    await flush();
    engine.calls[0].resolve([detail('f1', '/data/photos/a.jpg', '/photos/a.jpg'), detail('f2', '/data/photos/b.jpg', '/photos/b.jpg')]);
    await flush();
    expect(announced).toEqual([]); // the other path has not answered yet
    engine.calls[1].reject('gone');
    await vi.waitFor(() => expect(announced).toEqual([2]));
    state.setDroppedPaths(['/data/empty']);
    await flush();
    engine.calls[2].resolve([]);
    await flush();
    expect(announced).toEqual([2]);
    stop();
  });

  it('leaves a drop to the screen that claims it, and takes it when the screen does not', async () => {
    const state = createAppState();
    const engine = manualEngine();
    const { clipboard } = clipboardWith({});
    let claiming = true;
    const claimed: string[][] = [];
    const intake = createIntake({
      invoke: engine.invoke, state, clipboard, openDialog: async () => null, now: () => AT, separator: '/',
      claimDrop: (paths) => {
        if (claiming) claimed.push(paths);
        return claiming;
      },
    });
    const stop = intake.startDroppedPathsIntake();
    state.setDroppedPaths(['/data/here.txt']);
    await flush();
    expect(claimed).toEqual([['/data/here.txt']]);
    expect(engine.calls).toHaveLength(0);
    expect(state.drag.paths.value).toEqual([]);
    claiming = false;
    state.setDroppedPaths(['/data/queue.txt']);
    await flush();
    expect(engine.calls.map((c) => c.path)).toEqual(['/data/queue.txt']);
    stop();
  });
});
