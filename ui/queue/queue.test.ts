import { afterEach, describe, expect, it, vi } from 'vitest';
import { createAppState } from '../state/appState';
import type { BucketRecord, UploadItem, UploadProgress } from '../state/types';
import { createSentUploads } from '../frame/sent';
import { createPreparedCopies } from '../pictures/prepared';
import type { ImagesService } from '../pictures/imagePrep';
import { type UploadArgs, applyGlobalPath, pickBucket, submitUpload, uploadArgs } from './queue';

const item = (id: string, remoteFilename: string, remoteFilenamePrefix = ''): UploadItem => ({
  id,
  type: 'file',
  source: { filePath: `/data/${remoteFilename}` },
  remoteFilename,
  remoteFilenamePrefix,
});

const bucket = (id: number, bucketName: string, customDomain = ''): BucketRecord => ({
  id,
  type: 'r2',
  bucketName,
  accountId: `acct${id}`,
  accessKey: `key${id}`,
  secretKey: `secret${id}`,
  customDomain,
  s3Api: '',
});

describe('global path', () => {
  // Each step: [what happens, the prefixes of the queue afterwards].
  type Step = [action: { type: string } | { add: string } | { hand: [index: number, prefix: string] }, prefixes: string[]];
  it.each<[string, string[], Step[]]>([
    ['typing a then b moves along the items that still share it', ['', '', ''], [
      [{ hand: [2, 'other'] }, ['', '', 'other']],
      [{ type: 'a' }, ['a', 'a', 'other']],
      [{ type: 'ab' }, ['ab', 'ab', 'other']],
    ]],
    ['a later item keeps its empty prefix; a further c leaves it alone', ['', ''], [
      [{ type: 'ab' }, ['ab', 'ab']],
      [{ add: 'late' }, ['ab', 'ab', '']],
      [{ type: 'abc' }, ['abc', 'abc', '']],
    ]],
    ['deleting back to empty returns the followers to an empty prefix', ['', 'kept'], [
      [{ type: 'd' }, ['d', 'kept']],
      [{ type: 'do' }, ['do', 'kept']],
      [{ type: 'd' }, ['d', 'kept']],
      [{ type: '' }, ['', 'kept']],
    ]],
    ['an item set by hand to the current text follows again from then on', ['', ''], [
      [{ type: 'x' }, ['x', 'x']],
      [{ hand: [1, 'y'] }, ['x', 'y']],
      [{ hand: [1, 'x'] }, ['x', 'x']],
      [{ type: 'xz' }, ['xz', 'xz']],
    ]],
  ])('%s', (_name, start, steps) => {
    let files: readonly UploadItem[] = start.map((prefix, i) => item(`f${i}`, `n${i}`, prefix));
    let previous = '';
    for (const [action, prefixes] of steps) {
      if ('type' in action) {
        files = applyGlobalPath(files, previous, action.type);
        previous = action.type;
      } else if ('add' in action) files = [...files, item(action.add, action.add)];
      else files = files.map((f, i) => (i === action.hand[0] ? { ...f, remoteFilenamePrefix: action.hand[1] } : f));
      expect(files.map((f) => f.remoteFilenamePrefix)).toEqual(prefixes);
    }
  });

  it('answers the same list when no item follows the field', () => {
    const files = [item('a', 'a', 'own')];
    expect(applyGlobalPath(files, '', 'x')).toBe(files);
  });
});

describe('r2_upload arguments', () => {
  it('send every item in queue order with its object key, the prefix kept beside it', () => {
    const queue: UploadItem[] = [
      item('1', 'a.txt', 'docs'),
      item('2', 'sub/b.txt', 'docs'),
      item('3', 'plain.txt'),
      item('4', 'x.png', 'photos/'),
      { id: '5', type: 'image', source: { fileContent: 'data:image/png;base64,iVBOR' }, remoteFilename: 'p.png', remoteFilenamePrefix: ' ' },
    ];
    const args = uploadArgs(bucket(1, 'media'), queue);
    expect(args).toEqual({
      bucketName: 'media',
      accountId: 'acct1',
      accessKey: 'key1',
      secretKey: 'secret1',
      bucketId: 1,
      files: [
        { id: '1', type: 'file', source: { filePath: '/data/a.txt' }, remoteFilename: 'docs/a.txt', remoteFilenamePrefix: 'docs' },
        { id: '2', type: 'file', source: { filePath: '/data/sub/b.txt' }, remoteFilename: 'docs/sub/b.txt', remoteFilenamePrefix: 'docs' },
        { id: '3', type: 'file', source: { filePath: '/data/plain.txt' }, remoteFilename: 'plain.txt', remoteFilenamePrefix: '' },
        { id: '4', type: 'file', source: { filePath: '/data/x.png' }, remoteFilename: 'photos//x.png', remoteFilenamePrefix: 'photos/' },
        { id: '5', type: 'image', source: { fileContent: 'data:image/png;base64,iVBOR' }, remoteFilename: ' /p.png', remoteFilenamePrefix: ' ' },
      ],
    });
    expect('domain' in args).toBe(false);
    // The queue itself is not touched.
    expect(queue[0].remoteFilename).toBe('a.txt');
  });

  it.each([
    ['', undefined],
    ['cdn.example.com', 'cdn.example.com'],
    [' ', ' '],
  ])('custom domain %j gives domain %j', (customDomain, domain) => {
    expect(uploadArgs(bucket(1, 'b', customDomain), []).domain).toBe(domain);
  });

  it('name the bucket record only when it has an id', () => {
    const { id: _, ...unsaved } = bucket(4, 'b');
    expect('bucketId' in uploadArgs(unsaved, [])).toBe(false);
    expect(uploadArgs(bucket(4, 'b'), []).bucketId).toBe(4);
  });
});

describe('pickBucket', () => {
  const two = [bucket(1, 'first'), bucket(2, 'second')];
  it.each([
    [two, undefined, 'first'],
    [two, 2, 'second'],
    [two, 9, 'first'],
    [[], 1, null],
  ] as const)('buckets %#, default %j: %j', (records, defaultId, label) => {
    const picked = pickBucket(records, defaultId);
    expect(picked?.label ?? null).toBe(label);
    if (picked) expect(picked.value.bucketName).toBe(label);
  });
});

describe('submitUpload', () => {
  afterEach(() => vi.restoreAllMocks());

  function setUp(answer: () => Promise<unknown>) {
    const state = createAppState();
    state.selectedBucket.value = { value: bucket(1, 'media'), label: 'media' };
    state.files.value = [item('1', 'a.txt', 'docs'), item('2', 'b.txt')];
    const invoke = vi.fn(answer) as never as <T>(command: string, args?: object) => Promise<T>;
    const navigate = vi.fn();
    return { state, invoke, navigate, run: () => submitUpload({ state, invoke, navigate, failedText: () => 'failed!' }) };
  }

  it('on success empties the queue and opens the Transfer screen', async () => {
    const { state, invoke, navigate, run } = setUp(async () => null);
    expect(await run()).toBe(true);
    expect(invoke).toHaveBeenCalledWith('r2_upload', expect.objectContaining({ bucketName: 'media' }));
    expect(state.files.value).toEqual([]);
    expect(navigate).toHaveBeenCalledWith('/transfer');
  });

  it('sends the Transfers settings with the items', async () => {
    const { state, invoke, run } = setUp(async () => null);
    state.updateSettings({ connectionsPerBatch: 4, partsPerFile: 2 });
    expect(await run()).toBe(true);
    expect(invoke).toHaveBeenCalledWith('r2_upload', expect.objectContaining({ connectionsPerBatch: 4, partsPerFile: 2 }));
  });

  it('on failure keeps the queue with its edits and raises the alert', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { state, navigate, run } = setUp(async () => Promise.reject('command r2_upload failed'));
    const before = state.files.value;
    expect(await run()).toBe(false);
    expect(state.files.value).toBe(before);
    expect(state.alertMessage.value).toBe('failed!');
    expect(navigate).not.toHaveBeenCalled();
  });

  it('does nothing without a bucket; items added while it runs stay queued', async () => {
    const idle = setUp(async () => null);
    idle.state.selectedBucket.value = null;
    expect(await idle.run()).toBe(false);
    expect(idle.invoke).not.toHaveBeenCalled();

    let answer!: (v: unknown) => void;
    const busy = setUp(() => new Promise((r) => (answer = r)));
    const running = busy.run();
    busy.state.files.value = [...busy.state.files.value, item('3', 'late.txt')];
    answer(null);
    await running;
    expect(busy.state.files.value.map((f) => f.id)).toEqual(['3']);
  });

  it('remembers the press before the engine answers (reports may come first), and forgets a refused one', async () => {
    const sent = createSentUploads();
    const known: Array<number | undefined> = [];
    const ok = setUp(async () => known.push(sent.bucketIdOf('1')));
    await submitUpload({ state: ok.state, invoke: ok.invoke, navigate: () => {}, failedText: () => '', sent });
    expect(known).toEqual([1]);
    expect(sent.ended({ fileId: '2', filename: 'b.txt', url: '', status: 'success', timestamp: 0 })).toBeNull();
    const press = sent.ended({ fileId: '1', filename: 'docs/a.txt', url: '', status: 'success', timestamp: 0 });
    expect([...(press?.keys ?? [])]).toEqual([
      ['1', 'docs/a.txt'],
      ['2', 'b.txt'],
    ]);

    vi.spyOn(console, 'error').mockImplementation(() => {});
    const refused = setUp(async () => Promise.reject('no'));
    await submitUpload({ state: refused.state, invoke: refused.invoke, navigate: () => {}, failedText: () => '', sent });
    expect(sent.bucketIdOf('1')).toBeUndefined();
  });
});

describe('submitUpload with picture options on', () => {
  afterEach(() => vi.restoreAllMocks());

  function setUp(answer: () => Promise<unknown> = async () => null, fail?: string) {
    const state = createAppState();
    state.selectedBucket.value = { value: bucket(1, 'media'), label: 'media' };
    state.updateSettings({ imageConvertWebp: true, imageWebpQuality: 60 });
    state.files.value = [
      { ...item('1', 'cat.JPG', 'pets'), source: { filePath: '/data/cat.JPG' } },
      item('2', 'notes.txt'),
      { id: '3', type: 'image', source: { fileContent: 'data:image/png;base64,iVBOR' }, remoteFilename: 'image-1.png', remoteFilenamePrefix: '' },
    ];
    const calls: string[] = [];
    let made = 0;
    const images: ImagesService = {
      prepare: vi.fn(async (args) => {
        calls.push('prepare');
        if (fail && 'path' in args && (args.path === fail || fail === 'every picture')) throw 'the picture cannot be read';
        return { path: `/work/${++made}.webp`, size: 100, originalSize: 300, extension: 'webp', mediaType: 'image/webp', converted: true };
      }),
      release: vi.fn(async () => {}),
      preview: vi.fn(async () => ''),
    };
    const released: string[] = [];
    const prepared = createPreparedCopies(async (path) => void released.push(path));
    const invoke = vi.fn(async (command: string) => {
      calls.push(command);
      return answer();
    }) as never as <T>(command: string, args?: object) => Promise<T>;
    const sent = createSentUploads();
    const reported: UploadProgress[] = [];
    const run = () =>
      submitUpload({
        state, invoke, navigate: () => {}, failedText: () => 'failed!', sent, images, prepared,
        prepareFailedText: (name, reason) => `${name}: ${reason}`,
        endedUnsent: (reports) => reported.push(...reports),
        unpreparedTexts: () => ({ heading: (n) => `Not sent (${n}):`, reason: (text) => `[${text}]`, more: (n) => `and ${n} more` }),
      });
    return { state, invoke, images, prepared, released, calls, sent, reported, run };
  }

  it('sends pictures from their copies, converted ones as .webp, before asking the engine', async () => {
    const t = setUp();
    expect(await t.run()).toBe(true);
    expect(t.calls).toEqual(['prepare', 'prepare', 'r2_upload']);
    const args = (t.invoke as never as ReturnType<typeof vi.fn>).mock.calls[0][1] as UploadArgs;
    expect(args.files).toEqual([
      { id: '1', type: 'file', source: { filePath: '/work/1.webp' }, remoteFilename: 'pets/cat.webp', remoteFilenamePrefix: 'pets' },
      { id: '2', type: 'file', source: { filePath: '/data/notes.txt' }, remoteFilename: 'notes.txt', remoteFilenamePrefix: '' },
      { id: '3', type: 'file', source: { filePath: '/work/2.webp' }, remoteFilename: 'image-1.webp', remoteFilenamePrefix: '' },
    ]);
    // The press knows the keys as sent, and the copies wait for their items' final reports.
    const press = t.sent.ended({ fileId: '1', filename: 'pets/cat.webp', url: '', status: 'success', timestamp: 0 });
    expect(press).toBeNull();
    expect(t.prepared.savedBytesOf('3')).toBe(200);
    expect(t.released).toEqual([]);
    expect(t.state.files.value).toEqual([]);
  });

  it('releases the copies when the engine refuses the press', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const t = setUp(async () => Promise.reject('no'));
    expect(await t.run()).toBe(false);
    expect(t.released).toEqual(['/work/1.webp', '/work/2.webp']);
    expect(t.state.alertMessage.value).toBe('failed!');
  });

  it('sends the others when a picture cannot be prepared; that one ends failed with why, and the alert names it on a line of its own', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const t = setUp(undefined, '/data/cat.JPG');
    expect(await t.run()).toBe(true);
    const args = (t.invoke as never as ReturnType<typeof vi.fn>).mock.calls[0][1] as UploadArgs;
    expect(args.files.map((file) => file.id)).toEqual(['2', '3']);
    expect(t.reported).toEqual([
      { fileId: '1', filename: 'pets/cat.JPG', url: '', status: { error: { message: 'the picture cannot be read', code: 'UPLOAD_ERROR' } }, timestamp: expect.any(Number) },
    ]);
    expect(t.state.alertMessage.value).toBe('Not sent (1):\npets/cat.JPG: [the picture cannot be read]');
    // The press takes it in: its end waits for the two sent, and Retry knows its source.
    expect(t.sent.sourceOf('1')).toEqual({ type: 'file', source: { filePath: '/data/cat.JPG' } });
    expect(t.sent.ended(t.reported[0])).toBeNull();
    expect(t.state.files.value).toEqual([]);
  });

  it('names at most five pictures left out, then how many more', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const t = setUp(undefined, 'every picture');
    t.state.files.value = [
      ...Array.from({ length: 7 }, (_, i) => ({ ...item(`p${i}`, `${i}.png`), source: { filePath: `/gone/${i}.png` } })),
      item('kept', 'notes.txt'),
    ];
    expect(await t.run()).toBe(true);
    expect(t.state.alertMessage.value.split('\n')).toEqual([
      'Not sent (7):',
      ...[0, 1, 2, 3, 4].map((i) => `${i}.png: [the picture cannot be read]`),
      'and 2 more',
    ]);
    expect(t.reported.map((report) => report.fileId)).toEqual(['p0', 'p1', 'p2', 'p3', 'p4', 'p5', 'p6']);
  });

  it('sends nothing and keeps the queue when no item can go', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const t = setUp(undefined, '/data/cat.JPG');
    t.state.files.value = [t.state.files.value[0]];
    const before = t.state.files.value;
    expect(await t.run()).toBe(false);
    expect(t.calls).not.toContain('r2_upload');
    expect(t.state.alertMessage.value).toBe('cat.JPG: the picture cannot be read');
    expect(t.reported).toEqual([]);
    expect(t.sent.wasSent('1')).toBe(false);
    expect(t.state.files.value).toBe(before);
  });

  it('leaves every item as it is while all picture options are off', async () => {
    const t = setUp();
    t.state.updateSettings({ imageConvertWebp: false, imageConvertHeif: false });
    expect(await t.run()).toBe(true);
    expect(t.images.prepare).not.toHaveBeenCalled();
  });
});
