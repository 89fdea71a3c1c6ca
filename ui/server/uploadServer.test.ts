import { afterEach, describe, expect, it, vi } from 'vitest';
import type { UploadPress } from '../frame/sent';
import type { QuickOutcome, QuickSource } from '../quick/quickUpload';
import { createAppState } from '../state/appState';
import type { BucketRecord } from '../state/types';
import { fakeEvents, flush } from '../testing/fakes';
import { en, zh } from '../texts';
import { type ServerReply, type ServerStatus, ensureServerToken, serverStatus, startUploadServer } from './uploadServer';

const bucket: BucketRecord = {
  id: 1, type: 'r2', bucketName: 'notes', accountId: 'a', accessKey: 'k', secretKey: 's', customDomain: 'https://cdn.example.com', s3Api: '',
};

/** A press of these keys (in queue order) whose end the test decides. */
function pressOf(keys: string[]) {
  let end: (succeeded: string[]) => void = () => {};
  const press: UploadPress = { bucket, keys: new Map(keys.map((key, i) => [`id${i}`, key])), succeeded: new Set() };
  const ended = new Promise<UploadPress>((resolve) => {
    end = (succeeded) => resolve({ ...press, succeeded: new Set(succeeded) });
  });
  return { sent: { press, ended }, end };
}

function setUp(outcome: () => QuickOutcome<{ press: UploadPress; ended: Promise<UploadPress> }>) {
  const state = createAppState();
  const events = fakeEvents();
  const configured: Array<ReturnType<typeof JSON.parse>> = [];
  const answers: Array<{ id: number; reply: ServerReply }> = [];
  const service = {
    configure: vi.fn(async (args: object): Promise<ServerStatus> => {
      configured.push(args);
      return { state: 'listening', error: '' };
    }),
    answer: vi.fn(async (id: number, reply: ServerReply) => void answers.push({ id, reply })),
  };
  const runs: QuickSource[] = [];
  const quick = {
    run: vi.fn(async (from: QuickSource) => {
      runs.push(from);
      return outcome();
    }),
  };
  const link = async (press: UploadPress, key: string) => `${press.bucket.customDomain}/${key}`;
  const stop = startUploadServer({ state, listen: events.listen, service, quick, link });
  return { state, events, configured, answers, runs, stop };
}

describe('the upload server in the page', () => {
  afterEach(() => vi.restoreAllMocks());

  it('is configured off by default with a token made at once, then on with that token, in the language of Settings', async () => {
    const { state, configured, stop } = setUp(() => ({ problem: '' }));
    const token = state.appSetting.value.uploadServerToken;
    expect(token).toMatch(/^[0-9a-f]{32}$/);
    // The shell never hears of a server without a token.
    expect(configured).toEqual([{ enabled: false, port: 36677, token, sameUser: false, formLimitMiB: 1024, texts: en.server.refusals }]);
    state.updateSettings({ uploadServerEnabled: true, locale: 'zh' });
    expect(state.appSetting.value.uploadServerToken).toBe(token);
    expect(configured.at(-1)).toEqual({ enabled: true, port: 36677, token, sameUser: false, formLimitMiB: 1024, texts: zh.server.refusals });
    await flush();
    expect(serverStatus.value).toEqual({ state: 'listening', error: '' });
    state.updateSettings({ uploadServerPort: 40000, uploadServerSameUser: true, uploadServerFormLimitMiB: 64 });
    expect(configured.at(-1)).toMatchObject({ port: 40000, token, sameUser: true, formLimitMiB: 64 });
    // A limit out of range (hand-edited, say) is sent as the default.
    state.updateSettings({ uploadServerFormLimitMiB: 0 });
    expect(configured.at(-1)).toMatchObject({ formLimitMiB: 1024 });
    stop();
    const count = configured.length;
    state.updateSettings({ uploadServerEnabled: false });
    expect(configured).toHaveLength(count);
  });

  it.each<[string, Record<string, unknown>]>([
    ['an empty token (a version where it was made only with the server)', { uploadServerToken: '' }],
    ['no token field at all', { uploadServerToken: undefined }],
  ])('gives settings with %s a new token, and keeps one that is there', (_case, stored) => {
    const state = createAppState();
    state.appSetting.value = { ...state.appSetting.value, ...stored } as typeof state.appSetting.value;
    ensureServerToken(state);
    const made = state.appSetting.value.uploadServerToken;
    expect(made).toMatch(/^[0-9a-f]{32}$/);
    ensureServerToken(state);
    expect(state.appSetting.value.uploadServerToken).toBe(made);
    // Each one new: drawn from the CSPRNG, not a fixed default.
    const other = createAppState();
    ensureServerToken(other);
    expect(other.appSetting.value.uploadServerToken).not.toBe(made);
  });

  it('says at once in an alert when another program holds the port; only when that is new', async () => {
    const state = createAppState();
    serverStatus.value = null;
    const service = { configure: vi.fn(async () => ({ state: 'taken', error: 'The bound address is already in use' }) as ServerStatus), answer: vi.fn() };
    const events = fakeEvents();
    const stopTaken = startUploadServer({ state, listen: events.listen, service, quick: { run: vi.fn() }, link: vi.fn() });
    await flush();
    expect(state.alertMessage.value).toBe('Port 36677 is already in use by another program: choose another port, or quit that program.');
    state.alertMessage.value = '';
    state.updateSettings({ uploadServerToken: 'abc' });
    await flush();
    expect(state.alertMessage.value).toBe('');
    stopTaken();
  });

  it('answers once the press has ended, with the bare links in the order asked', async () => {
    const upload = pressOf(['b.png', 'a.png', 'notes/c.txt']);
    const { events, answers, runs } = setUp(() => ({ sent: upload.sent, ids: [] }));
    events.emit('server-upload', { id: 7, from: 'paths', paths: ['/home/u/b.png', '/home/u/a.png', '/home/u/notes'] });
    await vi.waitFor(() => expect(runs).toEqual([{ paths: ['/home/u/b.png', '/home/u/a.png', '/home/u/notes'] }]));
    await flush();
    expect(answers).toEqual([]); // still uploading
    upload.end(['id2', 'id0', 'id1']);
    await vi.waitFor(() => expect(answers).toHaveLength(1));
    expect(answers[0]).toEqual({
      id: 7,
      reply: {
        success: true,
        result: ['https://cdn.example.com/b.png', 'https://cdn.example.com/a.png', 'https://cdn.example.com/notes/c.txt'],
      },
    });
  });

  it.each<[string, () => QuickOutcome<never> | null, ServerReply]>([
    ['an empty clipboard', () => ({ problem: en.quick.emptyClipboard }), { success: false, message: en.quick.emptyClipboard }],
    ['no bucket', () => ({ problem: en.common.noBucketWarning }), { success: false, message: en.common.noBucketWarning }],
  ])('a clipboard request with %s fails with the reason', async (_case, outcome, reply) => {
    const { events, answers, runs } = setUp(outcome as never);
    events.emit('server-upload', { id: 3, from: 'clipboard' });
    await vi.waitFor(() => expect(answers).toEqual([{ id: 3, reply }]));
    expect(runs).toEqual(['clipboard']);
  });

  it('fails the request when any file failed, saying how many', async () => {
    const upload = pressOf(['a.png', 'b.png', 'c.png']);
    const { events, answers } = setUp(() => ({ sent: upload.sent, ids: [] }));
    events.emit('server-upload', { id: 1, from: 'paths', paths: ['/a.png', '/b.png', '/c.png'] });
    await flush();
    upload.end(['id0']);
    await vi.waitFor(() =>
      expect(answers).toEqual([{ id: 1, reply: { success: false, message: '2 of 3 files were not uploaded; see the Transfer screen' } }]),
    );
  });

  it('answers each request of several at once with its own links', async () => {
    const uploads = [pressOf(['one.txt']), pressOf(['two.txt'])];
    let next = 0;
    const { events, answers } = setUp(() => ({ sent: uploads[next++].sent, ids: [] }));
    events.emit('server-upload', { id: 1, from: 'paths', paths: ['/one.txt'] });
    events.emit('server-upload', { id: 2, from: 'paths', paths: ['/two.txt'] });
    await vi.waitFor(() => expect(next).toBe(2));
    uploads[1].end(['id0']);
    uploads[0].end(['id0']);
    await vi.waitFor(() => expect(answers).toHaveLength(2));
    expect(answers).toEqual([
      { id: 2, reply: { success: true, result: ['https://cdn.example.com/two.txt'] } },
      { id: 1, reply: { success: true, result: ['https://cdn.example.com/one.txt'] } },
    ]);
  });
});
