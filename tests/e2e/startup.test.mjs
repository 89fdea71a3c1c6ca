// Start-up of the real executable: its window and page, how the bridge treats
// unknown commands and malformed arguments, several instances at once, and a
// clean exit when the window is closed.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {
  APP_URL, launchSkiff, startMoto, invoke, collectEvents, listWindows, windowTitles,
  requestWindowClose, waitFor, sleep, delay, ensureArtifactsDir,
} from './harness.mjs';

let moto;
let app;

before(async () => {
  // The upload-validation test points the app at moto, so an upload that
  // wrongly started would leave objects behind.
  moto = await startMoto();
  app = await launchSkiff({ env: { AWS_ENDPOINT_URL_S3: moto.endpoint } });
});

after(async () => {
  await app?.close();
  await moto?.stop();
});

const mappedWindowsOf = async (pid) => (await listWindows()).filter((w) => w.mapped && w.pid === pid);

test('window and page are titled Skiff and show the app page', async () => {
  const [win] = await waitFor(async () => {
    const w = await mappedWindowsOf(app.proc.pid);
    return w.length ? w : null;
  }, { what: 'a mapped window of the Skiff process' });
  assert.equal(win.name, 'Skiff');
  assert.ok((await windowTitles()).includes('Skiff'));
  assert.equal(await app.page.title(), 'Skiff');
  assert.equal(app.page.url(), APP_URL);

  const file = path.join(ensureArtifactsDir(), 'start-page.png');
  await app.page.screenshot({ path: file });
  assert.ok(fs.statSync(file).size > 0);
});

test('command names are matched exactly', async () => {
  for (const name of ['R2_PING', 'r2_PING', 'R2_ping', 'r2_ping ', 'r2-ping']) {
    const res = await invoke(app.page, name, {
      bucketName: moto.bucket, accountId: 'acc', accessKey: 'k', secretKey: 's',
    });
    assert.equal(res.ok, false, `${JSON.stringify(name)} was accepted`);
    assert.equal(res.errorType, 'string', `${JSON.stringify(name)}: ${JSON.stringify(res.error)}`);
    assert.ok(res.error.includes(name), `${JSON.stringify(name)}: error does not name the command: ${res.error}`);
  }
});

// Argument decoding. Each case is [command, args, names the error must
// contain]. The error must also name the command, and must not name any other
// top-level argument of that command: those are present and well formed, so
// blaming one of them points at the wrong field.
const creds = { bucketName: 'bkt', accountId: 'acc', accessKey: 'key', secretKey: 'sec' };
const topLevel = {
  get_file_details: ['path'],
  preview_file: ['path'],
  r2_cancel_upload: ['fileId'],
  r2_ping: ['bucketName', 'accountId', 'accessKey', 'secretKey'],
  r2_upload: ['bucketName', 'accountId', 'accessKey', 'secretKey', 'domain', 'files'],
};
const without = (obj, key) => Object.fromEntries(Object.entries(obj).filter(([k]) => k !== key));
const goodItem = { id: 'a', source: { fileContent: 'aGVsbG8=' }, remoteFilename: 'a.txt' };
const upload = (...items) => ({ ...creds, files: [goodItem, ...items] });

const argumentCases = [
  ['get_file_details', {}, ['path']],
  ['get_file_details', { path: 5 }, ['path']],
  ['get_file_details', { path: null }, ['path']],
  ['get_file_details', 'x', []],
  ['get_file_details', null, []],
  ['get_file_details', ['/tmp'], []],
  ['preview_file', {}, ['path']],
  ['preview_file', { path: { filePath: '/tmp/x' } }, ['path']],
  ['r2_cancel_upload', {}, ['fileId']],
  ['r2_cancel_upload', { fileId: 7 }, ['fileId']],
  ...topLevel.r2_ping.map((k) => ['r2_ping', without(creds, k), [k]]),
  ['r2_ping', { ...creds, accountId: 42 }, ['accountId']],
  ['r2_ping', { ...creds, secretKey: null }, ['secretKey']],
  ...topLevel.r2_ping.map((k) => ['r2_upload', without({ ...creds, files: [goodItem] }, k), [k]]),
  ['r2_upload', { ...creds }, ['files']],
  ['r2_upload', { ...creds, files: 'a.txt' }, ['files']],
  ['r2_upload', { ...creds, files: { 0: goodItem } }, ['files']],
  ['r2_upload', { ...creds, files: [goodItem], domain: 5 }, ['domain']],
  ['r2_upload', upload('a.txt'), ['files']],
  ['r2_upload', upload({ ...goodItem, id: 'b', source: '/tmp/a.txt' }), ['files', 'filePath', 'fileContent']],
  ['r2_upload', upload({ ...goodItem, id: 'b', source: { url: 'http://127.0.0.1/' } }), ['files', 'filePath', 'fileContent']],
  ['r2_upload', upload({ ...goodItem, id: 'b', source: {} }), ['files', 'filePath', 'fileContent']],
  ['r2_upload', upload({ ...goodItem, id: 'b', source: { filePath: '/tmp/a', fileContent: 'YQ==' } }),
    ['files', 'filePath', 'fileContent']],
  ['r2_upload', upload({ ...goodItem, id: 'b', source: { filePath: 5 } }), ['files', 'filePath']],
  ['r2_upload', upload(without({ ...goodItem, id: 'b' }, 'remoteFilename')), ['files', 'remoteFilename']],
  ['r2_upload', upload({ ...goodItem, id: 'b', remoteFilename: 3 }), ['files', 'remoteFilename']],
];

test('malformed arguments are rejected with an error naming the argument and the command', async () => {
  const problems = [];
  for (const [command, args, names] of argumentCases) {
    const label = `${command} ${JSON.stringify(args)}`;
    const res = await invoke(app.page, command, args);
    if (res.ok) { problems.push(`${label}: resolved with ${JSON.stringify(res.value)}`); continue; }
    if (res.errorType !== 'string') { problems.push(`${label}: rejected with a ${res.errorType}`); continue; }
    const missing = [command, ...names].filter((n) => !res.error.includes(n));
    const blamed = topLevel[command].filter((n) => !names.includes(n) && res.error.includes(n));
    if (missing.length) problems.push(`${label}: "${res.error}" does not name ${missing.join(', ')}`);
    if (blamed.length) problems.push(`${label}: "${res.error}" names ${blamed.join(', ')}`);
  }
  assert.deepEqual(problems, []);
});

test('an upload with one malformed item is refused as a whole: no progress, nothing stored', async () => {
  const local = path.join(app.home, 'first.txt');
  fs.writeFileSync(local, 'first file\n');
  const progress = await collectEvents(app.page, 'upload-progress');
  try {
    const res = await invoke(app.page, 'r2_upload', {
      bucketName: moto.bucket, accountId: 'acc', accessKey: moto.accessKey, secretKey: moto.secretKey,
      files: [
        { id: 'f1', source: { filePath: local }, type: 'text/plain', remoteFilename: 'first.txt' },
        { id: 'f2', source: { fileContent: 'c2Vjb25k' }, remoteFilename: 'second.txt' },
        { id: 'f3', source: { fileContent: 'dGhpcmQ=' }, type: 'text/plain' },
      ],
    });
    assert.equal(res.ok, false, `resolved with ${JSON.stringify(res.value)}`);
    assert.match(res.error, /remoteFilename/);
    await sleep(1500);
    assert.deepEqual(await progress(), []);
    const listing = await moto.aws(['s3api', 'list-objects-v2', '--bucket', moto.bucket]);
    assert.deepEqual(listing?.Contents ?? [], []);
  } finally {
    await progress.stop();
  }
});

test('two instances started together run independently', async () => {
  const [a, b] = await Promise.all([launchSkiff(), launchSkiff()]);
  try {
    assert.notEqual(a.proc.pid, b.proc.pid);
    assert.notEqual(a.home, b.home);
    for (const s of [a, b]) {
      await waitFor(async () => (await mappedWindowsOf(s.proc.pid)).length === 1,
        { what: `one window of process ${s.proc.pid}` });
      const res = await invoke(s.page, 'get_file_details', {});
      assert.equal(res.ok, false);
      assert.match(res.error, /get_file_details/);
    }
    // Ending one leaves the other working.
    await a.close();
    assert.ok(b.alive());
    assert.equal(await b.page.title(), 'Skiff');
    assert.match((await invoke(b.page, 'get_file_details', { path: 5 })).error, /path/);
  } finally {
    await Promise.all([a.close(), b.close()]);
  }
});

test('closing the window ends the process with status 0', async () => {
  const s = await launchSkiff();
  try {
    const [win] = await waitFor(async () => {
      const w = await mappedWindowsOf(s.proc.pid);
      return w.length ? w : null;
    }, { what: 'a mapped window of the Skiff process' });
    s.browser.disconnect();
    await requestWindowClose(win.id);
    const exit = await Promise.race([s.proc.exited, delay(20_000, 'still running')]);
    assert.deepEqual(exit, { code: 0, signal: null }, s.diag());
    // Helper processes (QtWebEngineProcess) go with it.
    await waitFor(() => {
      try { process.kill(-s.proc.pid, 0); return false; } catch { return true; }
    }, { timeoutMs: 10_000, what: 'the process group to be empty' });
  } finally {
    await s.close();
  }
});
