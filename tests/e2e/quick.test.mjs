// Quick upload with the real executable: the tray icon as a StatusNotifierItem
// and notifications, both on a private D-Bus session bus where the test's own
// peers (desktop-peers.py) play the desktop; the global shortcut as a key grab
// on Xvfb, pressed with xdotool while the window is hidden; uploads land on a
// loopback moto server. Also the queue's intake toolbar and New Text's focus
// (a drop on another screen and its alert are in upload-screen.test.mjs).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import {
  startMoto, launchOnMotoBucket, spawnGroup, stopGroup, waitFor, sleep, listWindows, requestWindowClose, ensureArtifactsDir,
  invoke, delay,
} from './harness.mjs';
import { ownClipboard } from './clipboard-owner.mjs';
import { PEERS, PYTHON, startDesktopBus } from './desktop-bus.mjs';
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGP4z8DAwMDAxMDAwMDAAAANHQEDasKb6QAAAABJRU5ErkJggg==',
  'base64',
);

let moto;
let app;
let desktop; // the private bus and its peers; desktop.heard: registered items and notifications
let dir;
let itemService;
const clips = [];

const state = (fn, ...args) => app.page.evaluate(fn, ...args);
const shot = (name) => app.page.screenshot({ path: path.join(ensureArtifactsDir(), name) });
const peer = (...args) => desktop.peer(...args);
const menu = () => JSON.parse(peer('menu', itemService));
const clickEntry = async (label) => {
  const entry = menu().find((e) => e.label === label);
  assert.ok(entry, `menu entry "${label}"`);
  peer('click', itemService, String(entry.id));
};
const notices = () => desktop.notices();
const stored = async () => ((await moto.aws(['s3api', 'list-objects-v2', '--bucket', moto.bucket]))?.Contents ?? []).map((o) => o.Key);
const clipboardText = () => {
  try {
    return execFileSync('xclip', ['-selection', 'clipboard', '-o', '-t', 'UTF8_STRING'], { timeout: 2000 }).toString();
  } catch { return ''; }
};
const mainWindow = async () => (await listWindows()).find((w) => w.pid === app.proc.pid && w.name === 'Skiff');
const windowShown = async () => (await mainWindow())?.mapped === true;

// Serves one clipboard target from a file until the next owner takes over.
async function clip(target, data) {
  const file = path.join(dir, `clip-${clips.length}`);
  fs.writeFileSync(file, data);
  clips.push(spawnGroup('xclip', ['-quiet', '-selection', 'clipboard', '-t', target, '-i', file], { stdio: 'ignore' }));
  await waitFor(() => {
    try {
      return execFileSync('xclip', ['-selection', 'clipboard', '-o', '-t', 'TARGETS'], { timeout: 2000 }).toString().split('\n').includes(target);
    } catch { return false; }
  }, { what: `xclip serving ${target}` });
}

before(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'skiff-quick-'));
  desktop = await startDesktopBus();
  moto = await startMoto();
  app = await launchOnMotoBucket(moto, { env: { DBUS_SESSION_BUS_ADDRESS: desktop.busEnv.DBUS_SESSION_BUS_ADDRESS } });
  await state(() => window.__SKIFF_APP__.appState.updateSettings({ autoCopyLinks: true }));
  itemService = (await waitFor(() => desktop.heard.find((e) => e.event === 'item'), { what: 'the tray item', timeoutMs: 20_000 })).service;
});

after(async () => {
  for (const proc of clips) await stopGroup(proc);
  await app?.close();
  await moto?.stop();
  await desktop?.stop();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

test('the queue keeps the five ways in as icon buttons; New Text puts the cursor in its text', async () => {
  await state(() => window.__SKIFF_APP__.appState.files.value = [
    { id: 'queued', type: 'text', source: { fileContent: 'x' }, remoteFilename: 'queued.txt', remoteFilenamePrefix: '' },
  ]);
  await app.page.waitForSelector('.queue-toolbar .intake-buttons');
  const buttons = await app.page.$$eval('.queue-toolbar .intake-buttons button', (list) => list.map((b) => [b.dataset.intake, b.title, b.getAttribute('aria-label')]));
  assert.deepEqual(buttons, [
    ['file', 'Select File', 'Select File'],
    ['folder', 'Select Folder', 'Select Folder'],
    ['clipboard', 'Select Clipboard', 'Select Clipboard'],
    ['text', 'New Text', 'New Text'],
    ['capture', 'Capture screen region', 'Capture screen region'],
  ]);
  await shot('quick-queue-toolbar.png');
  await app.page.click('.queue-toolbar [data-intake="text"]');
  await waitFor(() => state(() => document.activeElement?.tagName === 'TEXTAREA'), { what: 'the text area focused' });
  await app.page.keyboard.type('typed at once');
  assert.equal(await app.page.$eval('.text-dialog textarea', (t) => t.value), 'typed at once');
  await app.page.keyboard.press('Escape');
  await state(() => window.__SKIFF_APP__.appState.files.value = []);
});

test('the tray menu holds the uploads, the last links and Quit', async () => {
  assert.deepEqual(menu().map((e) => [e.label, e.enabled]), [
    ['Show Skiff', true], ['Upload clipboard', true], ['Upload files…', true], ['Capture region', true], ['Capture screen', true],
    ['No links yet', false], ['Quit', true],
  ]);
  await state(() => window.__SKIFF_APP__.navigate('/setting'));
  await app.page.waitForSelector('.quick-panel');
  assert.equal(await app.page.$('.quick-panel .quick-note'), null, 'no "no tray" note');
  await app.page.$eval('.quick-panel', (panel) => panel.scrollIntoView());
  await shot('quick-settings.png');
  await state(() => window.__SKIFF_APP__.navigate('/'));
});

test('"Upload clipboard" in the tray uploads the clipboard, copies its link and lists it in the menu', async () => {
  await clip('UTF8_STRING', 'sent from the tray');
  await clickEntry('Upload clipboard');
  const [key] = await waitFor(async () => (await stored()).filter((k) => k.endsWith('.txt')), { what: 'the text on moto', timeoutMs: 20_000 }).then((keys) => keys);
  // Named by the second it was taken; "-2" when a name of that second was already given.
  assert.match(key, /^\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2}(-\d+)?\.txt$/);
  const link = await waitFor(() => clipboardText().includes(`/${moto.bucket}/${key}`) && clipboardText(), { what: 'the link on the clipboard' });
  const linked = await waitFor(() => menu().find((e) => e.label === key), { what: 'the link in the menu' });
  // A click on it copies it again, after something else took the clipboard.
  await clip('UTF8_STRING', 'something else');
  peer('click', itemService, String(linked.id));
  await waitFor(() => clipboardText() === link, { what: 'the menu link on the clipboard' });
  assert.equal(await state(() => window.__SKIFF_APP__.appState.files.value.length), 0, 'nothing left queued');
});

test('closing the window keeps Skiff in the tray, with a notice the first time only', async () => {
  const before = notices().length;
  await requestWindowClose((await mainWindow()).id);
  await waitFor(async () => !(await windowShown()), { what: 'the window hidden' });
  assert.ok(app.alive(), 'Skiff keeps running');
  const notice = await waitFor(() => notices().slice(before).find((n) => n.body.includes('keeps running in the tray')), { what: 'the notice' });
  assert.equal(notice.body, 'Skiff keeps running in the tray. Quit it from the tray menu.');
  await waitFor(() => state(() => window.__SKIFF_APP__.db.settings.get().then((r) => r.trayNoticeShown === true)), { what: 'the notice recorded' });
  // A left click on the icon shows the window; closing it again gives no second notice.
  peer('activate', itemService);
  await waitFor(windowShown, { what: 'the window shown' });
  await requestWindowClose((await mainWindow()).id);
  await waitFor(async () => !(await windowShown()), { what: 'the window hidden again' });
  await sleep(500);
  assert.equal(notices().slice(before).length, 1);
});

test('the global shortcut uploads a PNG from the clipboard while the window is hidden, copies the link and notifies', async (t) => {
  assert.equal(await windowShown(), false);
  const before = notices().length;
  await clip('image/png', PNG);
  const pressed = Date.now();
  execFileSync('xdotool', ['key', 'ctrl+alt+u']);
  const [key] = await waitFor(async () => (await stored()).filter((k) => k.endsWith('.png')), { what: 'the PNG on moto', timeoutMs: 20_000 });
  const file = path.join(dir, 'got.png');
  await moto.aws(['s3api', 'get-object', '--bucket', moto.bucket, '--key', key, file]);
  assert.deepEqual(fs.readFileSync(file), PNG);
  await waitFor(() => clipboardText().includes(`/${moto.bucket}/${key}`), { what: 'the link on the clipboard' });
  const notice = await waitFor(() => notices().slice(before).find((n) => n.body !== ''), { what: 'the notification' });
  // A figure, not a limit: from the key press to the notification (polled every 100 ms).
  t.diagnostic(`shortcut to notification: ${notice.at - pressed} ms`);
  assert.deepEqual([notice.app, notice.summary, notice.body, notice.actions[0]], ['Skiff', 'Skiff', '1 uploaded, links copied', 'default']);
  assert.equal(notices().length, before + 1, 'one notification per press');
  assert.equal(await windowShown(), false, 'the window stayed hidden');

  // Clicking the notification opens the Transfer screen.
  desktop.clickNotice(notice.id);
  await waitFor(windowShown, { what: 'the window shown' });
  await waitFor(() => state(() => location.hash === '#/transfer'), { what: 'the Transfer screen' });
});

test('the shortcut on an empty clipboard says so on the desktop', async () => {
  await requestWindowClose((await mainWindow()).id);
  await waitFor(async () => !(await windowShown()), { what: 'the window hidden' });
  const owner = await ownClipboard({});
  await owner.release();
  const before = notices().length;
  execFileSync('xdotool', ['key', 'ctrl+alt+u']);
  const notice = await waitFor(() => notices()[before], { what: 'the notification' });
  assert.equal(notice.body, 'Nothing to upload on the clipboard');
});

test('a chord another program holds gives a clear message in Settings', async () => {
  const holder = spawnGroup(PYTHON, [PEERS, 'grab', 'ctrl+alt+j'], { stdio: ['pipe', 'pipe', 'inherit'] });
  try {
    await new Promise((resolve) => readline.createInterface({ input: holder.stdout }).once('line', resolve));
    peer('activate', itemService);
    await waitFor(windowShown, { what: 'the window shown' });
    await state(() => window.__SKIFF_APP__.navigate('/setting'));
    await state(() => window.__SKIFF_APP__.appState.updateSettings({ quickShortcut: 'Ctrl+Alt+J' }));
    const text = await waitFor(() => app.page.$eval('#quick-shortcut-problem', (p) => p.textContent), { what: 'the message' });
    assert.equal(text, 'Another program already uses Ctrl+Alt+J; choose other keys');
    await app.page.$eval('.quick-panel', (panel) => panel.scrollIntoView());
    await shot('quick-shortcut-taken.png');
    // Keys nobody holds are taken at once, and the message goes.
    await state(() => window.__SKIFF_APP__.appState.updateSettings({ quickShortcut: 'Ctrl+Alt+K' }));
    await waitFor(() => app.page.$eval('#quick-shortcut-problem', (p) => p.textContent === ''), { what: 'the message gone' });
  } finally {
    await stopGroup(holder);
  }
});

test('with an upload running, closing only hides the window; Quit in the tray asks first', async () => {
  const long = path.join(dir, 'long.bin');
  fs.writeFileSync(long, '');
  fs.truncateSync(long, 2 * 1024 * 1024 * 1024); // sparse: far from done while the test runs
  const progress = () => state(() => window.__SKIFF_APP__.appState.progress.value.get('long') ?? null);
  const sent = await invoke(app.page, 'r2_upload', {
    bucketName: moto.bucket, accountId: 'acct0001', accessKey: moto.accessKey, secretKey: moto.secretKey,
    files: [{ id: 'long', type: 'file', source: { filePath: long }, remoteFilename: 'quick/long.bin' }],
  });
  assert.deepEqual(sent, { ok: true, value: null });
  await waitFor(async () => (await progress())?.status?.uploading?.bytesUploaded > 0, { timeoutMs: 30_000, what: 'the upload under way' });
  const skiffWindows = async () => (await listWindows()).filter((w) => w.mapped && w.pid === app.proc.pid);

  await requestWindowClose((await mainWindow()).id);
  await waitFor(async () => !(await windowShown()), { what: 'the window hidden' });
  await sleep(500);
  assert.deepEqual((await skiffWindows()).map((w) => w.name), [], 'no question: nothing stops');

  await clickEntry('Quit');
  const question = await waitFor(async () => (await skiffWindows()).find((w) => w.name === 'Quit Skiff?'), { what: 'the question' });
  assert.ok(await windowShown(), 'the window is back with its question');
  execFileSync('xdotool', ['windowfocus', '--sync', String(question.id), 'key', 'Escape']); // "Keep uploading"
  await waitFor(async () => !(await skiffWindows()).some((w) => w.id === question.id), { what: 'the question to go' });
  assert.ok(app.alive(), 'Skiff kept running');
  assert.ok('uploading' in (await progress()).status, 'the upload kept running');

  assert.equal((await invoke(app.page, 'r2_cancel_upload', { fileId: 'long' })).ok, true);
  await waitFor(async () => (await progress()) === null, { what: 'the upload ended' });
});

test('Quit in the tray menu ends Skiff', async () => {
  await clickEntry('Quit');
  const end = await Promise.race([app.proc.exited, delay(30_000, 'still running')]);
  assert.equal(end.code, 0, `Skiff ended after Quit (${end === 'still running' ? 'it did not' : JSON.stringify(end)})`);
});
