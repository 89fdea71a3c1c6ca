// Closing the window while an upload runs: the native question in the
// settings' language, "Keep uploading" keeps it running, "Cancel uploads and
// quit" ends the process within its wait, leaves no multipart upload open on
// the service, and every item that ended is in the history after a restart.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {
  launchSkiff, makeHome, startMoto, invoke, listWindows, requestWindowClose, waitFor, delay,
} from './harness.mjs';

const GIB = 1024 * 1024 * 1024;
const cleanups = [];
after(async () => {
  for (const cleanup of cleanups.reverse()) await cleanup();
});

const state = (app, fn, ...args) => app.page.evaluate(fn, ...args);
const progressOf = (app, id) => state(app, (id) => window.__SKIFF_APP__.appState.progress.value.get(id) ?? null, id);
const historyOf = (app) => state(app, () => window.__SKIFF_APP__.db.history.page(0, 50));

async function setLocale(app, locale) {
  await state(app, (locale) => window.__SKIFF_APP__.appState.updateSettings({ locale }), locale);
  await waitFor(async () => (await state(app, () => window.__SKIFF_APP__.db.settings.get()))?.locale === locale,
    { what: `the locale ${locale} stored` });
}

const skiffWindows = async (app) => (await listWindows()).filter((w) => w.mapped && w.pid === app.proc.pid);

/** Sends the window manager's close message to the main window; resolves to the question's window. */
async function closeAndAsk(app, title) {
  const [main] = (await skiffWindows(app)).filter((w) => w.name === 'Skiff');
  assert.ok(main, 'the Skiff window');
  await requestWindowClose(main.id);
  return waitFor(async () => (await skiffWindows(app)).find((w) => w.name === title),
    { what: `the question "${title}"` });
}

// Keys go to the question the way a user's would: the window gets the focus, then the keys are typed.
const pressOn = (win, keys) => execFileSync('xdotool', ['windowfocus', '--sync', String(win.id), 'key', keys]);

const openMultipartUploads = async (moto) =>
  (await moto.aws(['s3api', 'list-multipart-uploads', '--bucket', moto.bucket]))?.Uploads ?? [];

test('closing during an upload asks first; quitting cancels it, aborts its parts and keeps every end in the history', async () => {
  const moto = await startMoto();
  cleanups.push(() => moto.stop());
  const home = makeHome();
  cleanups.push(() => fs.rmSync(home, { recursive: true, force: true }));
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'skiff-e2e-close-'));
  cleanups.push(() => fs.rmSync(dir, { recursive: true, force: true }));
  // Sparse: takes no disk and is far from done when the window is closed.
  const long = path.join(dir, 'long.bin');
  fs.writeFileSync(long, '');
  fs.truncateSync(long, 2 * GIB);

  const env = { AWS_ENDPOINT_URL_S3: moto.endpoint };
  const first = await launchSkiff({ home, env });
  cleanups.push(() => first.close());
  await first.page.waitForFunction(() => window.__SKIFF_APP__ !== undefined);
  await setLocale(first, 'zh');
  const bucket = { bucketName: moto.bucket, accountId: 'acc', accessKey: moto.accessKey, secretKey: moto.secretKey };
  const sent = await invoke(first.page, 'r2_upload', {
    ...bucket,
    files: [{ id: 'long', type: 'file', source: { filePath: long }, remoteFilename: 'close/long.bin' }],
  });
  assert.deepEqual(sent, { ok: true, value: null });
  await waitFor(async () => (await progressOf(first, 'long'))?.status?.uploading?.bytesUploaded > 0,
    { timeoutMs: 30_000, what: 'the long upload under way' });
  assert.equal((await openMultipartUploads(moto)).length, 1);

  // In Chinese, and "Keep uploading" (the Escape answer) changes nothing.
  const zhQuestion = await closeAndAsk(first, '退出 Skiff？');
  pressOn(zhQuestion, 'Escape');
  await waitFor(async () => !(await skiffWindows(first)).some((w) => w.id === zhQuestion.id),
    { what: 'the question to go' });
  assert.ok(first.alive(), 'Skiff kept running');
  assert.ok((await skiffWindows(first)).some((w) => w.name === 'Skiff'), 'the window stayed');
  assert.ok('uploading' in (await progressOf(first, 'long')).status, 'the upload kept running');

  // In English; an item that ends while the question is up is kept as well.
  await setLocale(first, 'en');
  const question = await closeAndAsk(first, 'Quit Skiff?');
  const small = await invoke(first.page, 'r2_upload', {
    ...bucket,
    files: [{ id: 'small', type: 'text', source: { fileContent: 'done before quitting' }, remoteFilename: 'close/small.txt' }],
  });
  assert.deepEqual(small, { ok: true, value: null });
  await waitFor(async () => (await historyOf(first)).some((r) => r.fileId === 'small'), { what: 'the small item ended' });
  pressOn(question, 'alt+c');
  const end = await Promise.race([first.proc.exited, delay(20_000, 'timeout')]);
  assert.notEqual(end, 'timeout', 'Skiff did not end after "Cancel uploads and quit"');
  assert.equal(end.code, 0);
  assert.deepEqual(await openMultipartUploads(moto), [], 'the cancelled upload was aborted');

  const second = await launchSkiff({ home, env });
  cleanups.push(() => second.close());
  await second.page.waitForFunction(() => window.__SKIFF_APP__ !== undefined);
  const history = Object.fromEntries((await historyOf(second)).map((r) => [r.fileId, r]));
  assert.deepEqual(Object.keys(history).sort(), ['long', 'small']);
  assert.equal(history.long.status, 'cancelled');
  assert.equal(history.long.filename, 'close/long.bin');
  assert.equal(history.small.status, 'success');
  assert.equal(await state(second, () => window.__SKIFF_APP__.appState.progress.value.size), 0);
});
