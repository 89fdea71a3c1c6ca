// The Upload screen with the real executable: the X clipboard and Control+V,
// a folder dragged in from another program, the queue's edits and keyboard
// reordering, the preview card, and Upload to a loopback S3 server, whose
// objects must hold exactly the keys and bytes the queue showed.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {
  startMoto, launchSkiff, dragFiles, spawnGroup, stopGroup, waitFor, sleep, ensureArtifactsDir, invoke, windowTitles,
  OVER_SKIFF,
} from './harness.mjs';
import { ownClipboard } from './clipboard-owner.mjs';

// A spot inside Skiff's window (top left of the display) that holds no control.
const NEUTRAL = { x: 400, y: 30 };
const STAMP = /^\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2}$/;

// A 2 × 2 PNG, made by hand so its bytes are known.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGP4z8DAwMDAxMDAwMDAAAANHQEDasKb6QAAAABJRU5ErkJggg==',
  'base64',
);
const CLIP_TEXT = 'héllo from the clipboard\nsecond line 你好';

let moto;
let app;
let dir;
const clips = [];

const pointer = (...args) => execFileSync('xdotool', args.map(String));
const state = (fn, ...args) => app.page.evaluate(fn, ...args);
const queue = () => state(() => window.__SKIFF_APP__.appState.files.value);
const queueLength = () => state(() => window.__SKIFF_APP__.appState.files.value.length);
const shot = (name) => app.page.screenshot({ path: path.join(ensureArtifactsDir(), name) });

// Serves one clipboard target from a file until the next owner takes over.
async function clip(target, file) {
  const proc = spawnGroup('xclip', ['-quiet', '-selection', 'clipboard', '-t', target, '-i', file], { stdio: 'ignore' });
  clips.push(proc);
  await waitFor(() => {
    try {
      return execFileSync('xclip', ['-selection', 'clipboard', '-o', '-t', 'TARGETS'], { timeout: 2000 })
        .toString().split('\n').includes(target);
    } catch { return false; }
  }, { what: `xclip serving ${target}` });
}

// A real Control+V from the X server. A click on a bare spot of the page gives
// the window the keyboard (there is no window manager) and leaves no field focused.
async function pressPaste(keys = 'ctrl+v') {
  pointer('mousemove', NEUTRAL.x, NEUTRAL.y);
  pointer('click', 1);
  await sleep(100);
  pointer('key', keys);
}

async function go(route) {
  await state((r) => window.__SKIFF_APP__.navigate(r), route);
  await waitFor(() => state((r) => location.hash === `#${r}` || (r === '/' && location.hash === '#/'), route));
}

before(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'skiff-upload-screen-'));
  const w = (rel, data) => {
    fs.mkdirSync(path.dirname(path.join(dir, rel)), { recursive: true });
    fs.writeFileSync(path.join(dir, rel), data);
  };
  w('clip.txt', CLIP_TEXT);
  w('clip.png', PNG);
  w('copied/c.txt', 'copied c');
  w('copied/d.bin', Buffer.from([0, 1, 2, 250, 251, 252]));
  w('photos/a.jpg', 'not really a jpeg');
  w('photos/sub/b.jpg', 'nor this one');
  w('doc.pdf', '%PDF-1.4\n%âãÏÓ\n');
  fs.writeFileSync(path.join(dir, 'uris'), [
    `file://${path.join(dir, 'copied', 'c.txt')}`,
    `file://${path.join(dir, 'copied', 'd.bin')}`,
  ].join('\r\n') + '\r\n');
  moto = await startMoto({ auth: true });
  app = await launchSkiff({ env: { AWS_ENDPOINT_URL_S3: moto.endpoint } });
  await app.page.waitForFunction(() => window.__SKIFF_APP__ !== undefined);
});

after(async () => {
  for (const proc of clips) await stopGroup(proc);
  await app?.close();
  await moto?.stop();
  fs.rmSync(dir, { recursive: true, force: true });
});

test('without a bucket the page says so twice, and the paste shortcut still fills the queue', async () => {
  const warning = 'Please add a bucket in settings first';
  await waitFor(async () => (await app.page.$$eval('.upload-page *', (els, w) =>
    els.filter((el) => el.children.length === 0 && el.textContent === w).length, warning)) === 2,
  { what: 'the two warnings' });
  await clip('UTF8_STRING', path.join(dir, 'clip.txt'));
  await pressPaste();
  await waitFor(async () => (await queueLength()) === 1, { what: 'the text item' });
  assert.equal(await app.page.$('.queue-panel'), null, 'the queue stays hidden without a bucket');
  await state(() => { window.__SKIFF_APP__.appState.files.value = []; });

  await state(({ accessKey, secretKey, bucket }) => window.__SKIFF_APP__.db.buckets.put({
    type: 'r2', bucketName: bucket, accountId: 'acct0001', accessKey, secretKey, customDomain: '', s3Api: '',
  }), { accessKey: moto.accessKey, secretKey: moto.secretKey, bucket: moto.bucket });
  await go('/setting');
  await go('/');
  await app.page.waitForSelector('.empty-panel');
  const buttons = await app.page.$$eval('.empty-buttons button', (els) => els.map((el) => el.textContent));
  assert.deepEqual(buttons, ['Select File', 'Select Folder', 'Select Clipboard', 'New Text', 'Capture screen region']);
  assert.equal(await app.page.$eval('#upload-bucket', (el) => el.selectedOptions[0].textContent), moto.bucket);
  await shot('upload-empty-panel.png');
});

test('the open dialogs take several files or folders; cancelling adds nothing; other calls answer meanwhile', async () => {
  // Qt's own titles for its file and folder dialogs; Skiff sets none.
  const dialogShown = async () => (await windowTitles()).some((t) => t === 'Open' || t === 'Find Directory');
  const choose = async (button, typed) => {
    const [el] = await app.page.$x(`//button[text()='${button}']`);
    await el.click();
    await waitFor(dialogShown, { what: 'the open dialog' });
    if (typed === null) {
      // The page's calls are answered while the dialog is open.
      const listed = await invoke(app.page, 'get_file_details', { path: path.join(dir, 'clip.txt') });
      assert.equal(listed.ok, true);
      pointer('key', 'Escape');
    } else {
      pointer('type', '--delay', '15', typed);
      pointer('key', 'Return');
    }
    await waitFor(async () => !(await dialogShown()), { what: 'the dialog to close' });
  };
  const sources = async () => (await queue()).map((f) => [f.source.filePath, f.remoteFilename]);

  await choose('Select File', null);
  await sleep(300);
  assert.equal(await queueLength(), 0);

  await choose('Select File', `"${path.join(dir, 'clip.txt')}" "${path.join(dir, 'doc.pdf')}"`);
  await waitFor(async () => (await queueLength()) === 2, { what: 'the chosen files' });
  assert.deepEqual((await sources()).sort(), [
    [path.join(dir, 'clip.txt'), 'clip.txt'],
    [path.join(dir, 'doc.pdf'), 'doc.pdf'],
  ]);
  await app.page.click('.queue-toolbar .button:not(.primary)'); // Clear
  await app.page.waitForSelector('.empty-panel');

  await choose('Select Folder', `"${path.join(dir, 'photos')}" "${path.join(dir, 'copied')}"`);
  await waitFor(async () => (await queueLength()) === 4, { what: 'the chosen folders' });
  assert.deepEqual((await sources()).map(([, name]) => name).sort(),
    ['copied/c.txt', 'copied/d.bin', 'photos/a.jpg', 'photos/sub/b.jpg']);
  await app.page.click('.queue-toolbar .button:not(.primary)');
  await app.page.waitForSelector('.empty-panel');
});

test('Control+V takes text, then a PNG, then copied files from the X clipboard', async () => {
  await clip('UTF8_STRING', path.join(dir, 'clip.txt'));
  await pressPaste();
  await waitFor(async () => (await queueLength()) === 1, { what: 'the text item' });
  await clip('image/png', path.join(dir, 'clip.png'));
  await pressPaste();
  await waitFor(async () => (await queueLength()) === 2, { what: 'the image item' });
  await clip('text/uri-list', path.join(dir, 'uris'));
  await pressPaste();
  await waitFor(async () => (await queueLength()) === 4, { what: 'the copied files' });
  // Control+Shift+V reports an upper-case V: no import.
  await pressPaste('ctrl+shift+v');
  await sleep(500);

  const [text, image, c, d] = await queue();
  assert.equal((await queue()).length, 4);
  assert.equal(text.type, 'text');
  assert.deepEqual(text.source, { fileContent: CLIP_TEXT });
  assert.match(text.remoteFilename, /^\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2}\.txt$/);
  assert.equal(image.type, 'image');
  assert.equal(image.source.fileContent, `data:image/png;base64,${PNG.toString('base64')}`);
  assert.match(image.remoteFilename.replace(/\.png$/, ''), STAMP);
  assert.ok(image.remoteFilename.endsWith('.png'));
  assert.notEqual(text.id, image.id);
  // One listing per copied path, each appended as its answer arrives: their order is not fixed.
  assert.deepEqual([c, d].map((f) => [f.type, f.source.filePath, f.remoteFilename, f.remoteFilenamePrefix]).sort(), [
    ['file', path.join(dir, 'copied', 'c.txt'), 'c.txt', ''],
    ['file', path.join(dir, 'copied', 'd.bin'), 'd.bin', ''],
  ]);
});

test('a clipboard holding text and an image at once gives the text item, then the image', async () => {
  const before = await queueLength();
  const owner = await ownClipboard({ UTF8_STRING: Buffer.from('both at once'), 'image/png': PNG });
  try {
    await pressPaste();
    await waitFor(async () => (await queueLength()) === before + 2, { what: 'the two items' });
  } finally {
    await owner.release();
  }
  const [text, image] = (await queue()).slice(before);
  assert.deepEqual([text.type, text.source.fileContent], ['text', 'both at once']);
  assert.ok(text.remoteFilename.endsWith('.txt'));
  assert.deepEqual([image.type, image.source.fileContent], ['image', `data:image/png;base64,${PNG.toString('base64')}`]);
  assert.match(text.remoteFilename.slice(0, -4), STAMP);
  assert.match(image.remoteFilename, /^\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2}\.png$/);
  assert.notEqual(text.id, image.id);
  // Not part of what the next tests expect.
  await state((n) => {
    const { appState } = window.__SKIFF_APP__;
    appState.files.value = appState.files.value.slice(0, n);
  }, before);
});

test('a folder dragged in while the Settings screen shows is queued as folder/... names, and an alert leads to them', async () => {
  await go('/setting');
  await dragFiles([path.join(dir, 'photos')], [OVER_SKIFF]);
  await waitFor(async () => (await queueLength()) === 6, { what: 'the folder files' });
  const names = (await queue()).slice(4).map((f) => f.remoteFilename).sort();
  assert.deepEqual(names, ['photos/a.jpg', 'photos/sub/b.jpg']);
  // Away from the Upload screen an alert says how many were queued, with the way there.
  const alert = await waitFor(() => state(() => document.querySelector('.alert.shown')?.textContent), { what: 'the alert' });
  assert.equal(alert, '2 added to the Upload queueOpen Upload');
  await app.page.click('.alert .alert-action');
  await waitFor(() => state(() => location.hash === '#/'), { what: 'the Upload screen' });
  await app.page.waitForSelector('.queue-row');
  assert.equal((await app.page.$$('.queue-row')).length, 6);
});

test('global path, a hand-set prefix, keyboard reordering and the preview card, then Upload stores exactly that', async () => {
  // A PDF for the failing preview.
  await state((p) => {
    const { appState } = window.__SKIFF_APP__;
    appState.files.value = [...appState.files.value,
      { id: 'pdf-1', type: 'file', source: { filePath: p }, remoteFilename: 'doc.pdf', remoteFilenamePrefix: '' }];
  }, path.join(dir, 'doc.pdf'));
  await app.page.waitForFunction(() => document.querySelectorAll('.queue-row').length === 7);

  await app.page.type('.global-path', 'up');
  const rowFor = (name) => `.queue-row[data-id="${name}"]`;
  const files = await queue();
  const b = files.find((f) => f.remoteFilename === 'photos/sub/b.jpg');
  const prefixField = `${rowFor(b.id)} .prefix-field`;
  await app.page.click(prefixField, { clickCount: 3 });
  await app.page.type(prefixField, 'kept');
  await app.page.type('.global-path', 'x'); // "upx": moves the followers, not the hand-set one
  let now = await queue();
  assert.deepEqual(now.map((f) => f.remoteFilenamePrefix), ['upx', 'upx', 'upx', 'upx', 'upx', 'kept', 'upx']);

  // Move the second row (the image) above the first with the keyboard.
  const [first, second] = now;
  await app.page.focus(`${rowFor(second.id)} .drag-handle`);
  await app.page.keyboard.press('Space');
  await sleep(250);
  await app.page.keyboard.press('ArrowUp');
  await sleep(400);
  await app.page.keyboard.press('Space');
  await waitFor(async () => (await queue())[0].id === second.id, { what: 'the keyboard move' });
  now = await queue();
  assert.deepEqual(now.slice(0, 2).map((f) => f.id), [second.id, first.id]);
  // And with the pointer: the last row's handle dragged onto the first row.
  const lastId = now.at(-1).id;
  const grip = await (await app.page.$(`${rowFor(lastId)} .drag-handle`)).boundingBox();
  const top = await (await app.page.$(`${rowFor(now[0].id)} .drag-handle`)).boundingBox();
  await app.page.mouse.move(grip.x + grip.width / 2, grip.y + grip.height / 2);
  await app.page.mouse.down();
  for (let i = 1; i <= 12; i++) {
    await app.page.mouse.move(grip.x + grip.width / 2, grip.y + grip.height / 2 + ((top.y - grip.y - 4) * i) / 12);
    await sleep(30);
  }
  await sleep(300);
  await app.page.mouse.up();
  await waitFor(async () => (await queue())[0].id === lastId, { what: 'the pointer move' });
  assert.deepEqual((await queue()).map((f) => f.id), [lastId, ...now.slice(0, -1).map((f) => f.id)]);
  await app.page.mouse.move(NEUTRAL.x, NEUTRAL.y);
  // Back to the order the keyboard gave, for what follows.
  await state((order) => {
    const { appState } = window.__SKIFF_APP__;
    appState.files.value = order.map((id) => appState.files.value.find((f) => f.id === id));
  }, now.map((f) => f.id));
  await shot('upload-queue.png');

  // The card of the text item: its text and both name lines.
  await app.page.hover(`${rowFor(first.id)} .preview-button`);
  await app.page.waitForSelector('.preview-card .preview-text');
  const card = await app.page.$eval('.preview-card', (el) => ({
    text: el.querySelector('.preview-text').textContent,
    lines: [...el.querySelectorAll('.preview-line')].map((l) => l.textContent),
  }));
  assert.equal(card.text, CLIP_TEXT);
  assert.deepEqual(card.lines, [`Filename:${first.remoteFilename}`, `Remote Path:upx/${first.remoteFilename}`]);
  await shot('upload-preview-card.png');
  // The image item shows its picture. (The open card lies over the row above: leave it first.)
  await app.page.mouse.move(NEUTRAL.x, NEUTRAL.y);
  await app.page.waitForSelector('.preview-card', { hidden: true });
  await app.page.hover(`${rowFor(second.id)} .preview-button`);
  await app.page.waitForSelector('.preview-card .preview-image');
  assert.equal(await app.page.$eval('.preview-card .preview-image', (el) => el.naturalWidth), 2);
  // The PDF: "Preview failed" in the card and as the alert.
  await app.page.mouse.move(NEUTRAL.x, NEUTRAL.y);
  await app.page.waitForSelector('.preview-card', { hidden: true });
  await app.page.hover(`${rowFor('pdf-1')} .preview-button`);
  await app.page.waitForSelector('.preview-card .preview-error');
  assert.equal(await app.page.$eval('.preview-card .preview-error', (el) => el.textContent), 'Preview failed');
  assert.equal(await state(() => window.__SKIFF_APP__.appState.alertMessage.value), 'Preview failed');
  await app.page.keyboard.press('Escape');
  await app.page.waitForSelector('.preview-card', { hidden: true });
  await state(() => {
    const { appState } = window.__SKIFF_APP__;
    appState.files.value = appState.files.value.filter((f) => f.id !== 'pdf-1');
  });

  const sent = await queue();
  const expected = new Map(sent.map((f) => [
    f.remoteFilenamePrefix === '' ? f.remoteFilename : `${f.remoteFilenamePrefix}/${f.remoteFilename}`,
    f.type === 'text' ? Buffer.from(CLIP_TEXT)
      : f.type === 'image' ? PNG
        : fs.readFileSync(f.source.filePath),
  ]));
  assert.deepEqual([...expected.keys()].filter((k) => !k.startsWith('upx/') || k.includes('/photos/')).sort(),
    ['kept/photos/sub/b.jpg', 'upx/photos/a.jpg']);

  await app.page.click('.queue-toolbar .button.primary');
  await waitFor(() => state(() => location.hash === '#/transfer'), { what: 'the Transfer screen' });
  assert.equal(await queueLength(), 0);

  const stored = await waitFor(async () => {
    const listed = await moto.aws(['s3api', 'list-objects-v2', '--bucket', moto.bucket]);
    const keys = (listed?.Contents ?? []).map((o) => o.Key);
    return keys.length >= expected.size ? keys : null;
  }, { timeoutMs: 30_000, what: 'the objects on the server' });
  assert.deepEqual(stored.sort(), [...expected.keys()].sort());
  for (const [key, bytes] of expected) {
    const target = path.join(dir, 'downloaded');
    await moto.aws(['s3api', 'get-object', '--bucket', moto.bucket, '--key', key, target]);
    assert.deepEqual(fs.readFileSync(target), bytes, key);
  }
});

test('New Text saved empty adds an empty item; Control+V in a field pastes there; a failed Upload keeps the queue', async () => {
  await go('/');
  await app.page.waitForSelector('.empty-panel');
  const [newText] = await app.page.$x("//button[text()='New Text']");
  await newText.click();
  await app.page.waitForSelector('.text-dialog');
  const defaultName = await app.page.$eval('.text-dialog input', (el) => el.value);
  assert.match(defaultName.replace(/\.txt$/, ''), STAMP);
  await app.page.click('.text-dialog input', { clickCount: 3 });
  await app.page.keyboard.press('Backspace');
  await app.page.click('.text-dialog button[type=submit]');
  await app.page.waitForSelector('.text-dialog', { hidden: true });
  assert.deepEqual((await queue()).map((f) => [f.type, f.source, f.remoteFilename]), [['text', { fileContent: '' }, '']]);

  // In the name field the shortcut pastes text and imports nothing.
  await clip('UTF8_STRING', path.join(dir, 'clip.txt'));
  await app.page.click('.queue-row .name-field');
  pointer('key', 'ctrl+v');
  await waitFor(async () => (await queue())[0].remoteFilename !== '', { what: 'the paste into the field' });
  assert.equal(await queueLength(), 1);
  assert.match((await queue())[0].remoteFilename, /^héllo from the clipboard/);

  // A bucket record without keys makes r2_upload refuse the call.
  await state(() => {
    const { appState } = window.__SKIFF_APP__;
    const { accessKey: _a, secretKey: _s, ...broken } = appState.selectedBucket.value.value;
    appState.selectedBucket.value = { value: broken, label: broken.bucketName };
  });
  const before = await queue();
  await app.page.click('.queue-toolbar .button.primary');
  await waitFor(() => state(() => window.__SKIFF_APP__.appState.alertMessage.value === 'Upload failed, please try again'),
    { what: 'the failure alert' });
  assert.deepEqual(await queue(), before);
  assert.equal(await state(() => location.hash), '#/');
  assert.equal(await app.page.$eval('.queue-toolbar .button.primary', (el) => [el.disabled, el.textContent].join()), 'false,Upload');
});
