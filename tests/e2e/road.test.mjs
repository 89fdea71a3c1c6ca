// The whole road of a new user, through the real executable and its own
// controls: add a bucket on the Settings screen from its S3 API URL, queue a
// typed text, a dropped folder and a pasted image on the Upload screen, follow
// the upload on the Transfer screen to the end, copy a link, switch to Chinese,
// close the window and find everything again after the restart.
//
// The service is moto with authentication behind nginx terminating TLS with a
// CA made here, reached through tinyproxy as the system proxy: the path a real
// R2 upload takes from a machine behind a proxy. Screenshots of every step go
// to the artefacts folder as road-*.png.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {
  startMoto, startTlsFront, startProxy, launchSkiff, makeHome, dragFiles, spawnGroup, stopGroup,
  listWindows, requestWindowClose, waitFor, sleep, delay, ensureArtifactsDir, OVER_SKIFF,
} from './harness.mjs';

// An R2 account ID has this form: 32 hexadecimal digits.
const ACCOUNT = '5e0c8f2a7b1d4e6f9a3c0b2d4f6e8a1c';
const S3_API_BASE = `https://${ACCOUNT}.r2.cloudflarestorage.com`;
const GLOBAL_PATH = 'road';
const TEXT = 'Packing list\n- tent\n- stove 炉子\n';
const TEXT_NAME = 'notes.txt';
// A spot inside Skiff's window (top left of the display, no window manager)
// that holds no control: a click there gives the window the keyboard.
const NEUTRAL = { x: 400, y: 30 };
// A 2 × 2 PNG, made by hand so its bytes are known.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGP4z8DAwMDAxMDAwMDAAAANHQEDasKb6QAAAABJRU5ErkJggg==',
  'base64',
);
const STAMPED_PNG = /^\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2}\.png$/;

let moto;
let tls;
let proxy;
let home;
let dir;
let app;
let env;
const clips = [];
// Object key → the bytes it must hold, filled as the queue is built.
const expected = new Map();

const pointer = (...args) => execFileSync('xdotool', args.map(String));
const page = () => app.page;
const textOf = (sel) => page().$eval(sel, (el) => el.textContent);
const textsOf = (sel) => page().$$eval(sel, (els) => els.map((el) => el.textContent));
const queue = () => page().evaluate(() => window.__SKIFF_APP__.appState.files.value);
const navLabels = () => textsOf('.nav-entry .nav-label');
const bucketRows = () => page().$$eval('.bucket-row', (els) => els.map((el) => ({
  lines: [...el.querySelectorAll('.bucket-line')].map((l) => l.textContent),
  marker: el.querySelector('.bucket-default')?.textContent ?? null,
})));
const transferRows = () => page().$$eval('.transfer-row', (els) => els.map((el) => ({
  title: el.querySelector('.transfer-row-title')?.textContent ?? null,
  kind: el.dataset.kind,
  status: el.querySelector('.transfer-status-text')?.textContent ?? null,
  time: el.querySelector('.transfer-time')?.textContent ?? null,
  progress: el.querySelector('.transfer-progress-line')?.textContent ?? null,
})));
// CONNECT tunnels through the proxy to the TLS front, as tinyproxy logs them.
const tunnels = () => proxy.log().split('\n').filter((l) => l.includes(`CONNECT localhost:${tls.port} `)).length;
let tunnelsAfterCheck = 0;
// Every text the alert banner has shown since the page loaded (it stays 2 s,
// which a busy machine can miss between two looks).
const watchAlerts = () => page().evaluate(() => {
  const seen = (window.__roadAlerts = []);
  const el = document.querySelector('.alert');
  const record = () => {
    if (el.classList.contains('shown') && seen.at(-1) !== el.textContent) seen.push(el.textContent);
  };
  new MutationObserver(record).observe(el, { attributes: true, childList: true, characterData: true, subtree: true });
});
const alertsSeen = () => page().evaluate(() => window.__roadAlerts);

let shots = 0;
async function shot(name) {
  shots += 1;
  const file = path.join(ensureArtifactsDir(), `road-${String(shots).padStart(2, '0')}-${name}.png`);
  await page().screenshot({ path: file });
}

async function openScreen(route, selector) {
  await page().click(`.nav-entry[data-route="${route}"]`);
  await page().waitForSelector(selector);
}

// Serves one clipboard target from a file until the next owner takes over, as
// a program that copied something does.
async function clip(target, file) {
  const proc = spawnGroup('xclip', ['-quiet', '-selection', 'clipboard', '-t', target, '-i', file], { stdio: 'ignore' });
  clips.push(proc);
  await waitFor(() => clipboardTargets().includes(target), { what: `xclip serving ${target}` });
}

function clipboardTargets() {
  try {
    return execFileSync('xclip', ['-selection', 'clipboard', '-o', '-t', 'TARGETS'], { timeout: 2000 }).toString().split('\n');
  } catch {
    return [];
  }
}

function clipboardText() {
  try {
    return execFileSync('xclip', ['-selection', 'clipboard', '-o'], { timeout: 2000 }).toString();
  } catch {
    return null;
  }
}

/** A real click of the X pointer on the middle of `selector`; the window sits at the display's origin. */
async function xclick(selector) {
  const box = await (await page().$(selector)).boundingBox();
  pointer('mousemove', Math.round(box.x + box.width / 2), Math.round(box.y + box.height / 2));
  pointer('click', 1);
}

// Closes the window the way a window manager does and waits for the process to end.
async function closeWindow() {
  const [win] = (await listWindows()).filter((w) => w.mapped && w.pid === app.proc.pid);
  assert.ok(win, 'the Skiff window');
  await requestWindowClose(win.id);
  const end = await Promise.race([app.proc.exited, delay(15_000, 'timeout')]);
  assert.notEqual(end, 'timeout', 'Skiff did not exit after its window was closed');
  assert.equal(end.code, 0, app.diag());
  await app.close();
}

async function launch() {
  app = await launchSkiff({ home, env });
  await app.page.waitForSelector('.frame:not(.unsettled)', { timeout: 15_000 });
  await watchAlerts();
}

before(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'skiff-road-'));
  const w = (rel, data) => {
    fs.mkdirSync(path.dirname(path.join(dir, rel)), { recursive: true });
    fs.writeFileSync(path.join(dir, rel), data);
  };
  w('trip/readme.txt', 'what to take along\n');
  w('trip/photos/beach.jpg', crypto.randomBytes(40 * 1024));
  // Big enough to go up in several parts, and to be seen running.
  w('trip/big.bin', crypto.randomBytes(24 * 1024 * 1024));
  w('picture.png', PNG);

  moto = await startMoto({ auth: true });
  tls = await startTlsFront({ upstreamPort: moto.port });
  proxy = await startProxy();
  home = makeHome();
  env = {
    AWS_ENDPOINT_URL_S3: tls.url,
    AWS_CA_BUNDLE: tls.caFile,
    https_proxy: proxy.url,
    // Nothing bypasses the proxy, whatever the calling shell says.
    no_proxy: '',
    NO_PROXY: '',
  };
});

after(async () => {
  for (const proc of clips) await stopGroup(proc);
  await app?.close();
  await proxy?.stop();
  await tls?.stop();
  await moto?.stop();
  for (const d of [home, dir]) if (d) fs.rmSync(d, { recursive: true, force: true });
});

test('Settings: a bucket from its pasted S3 API URL and typed keys, checked against the service, saved', async () => {
  await launch();
  await shot('start');
  assert.deepEqual(await navLabels(), ['Upload', 'Transfer', 'Browse', 'Setting']);
  // The Upload screen sends a new user to the settings first.
  await waitFor(async () => (await page().$('.bucket-warning')) !== null, { what: 'the no-bucket warning' });
  assert.equal(await textOf('.bucket-warning'), 'Please add a bucket in settings first');

  await openScreen('/setting', '.settings-page');
  assert.deepEqual(await bucketRows(), []);
  await page().click('.buckets-add');
  await page().waitForSelector('.bucket-form-view');
  await shot('add-bucket-empty');

  // The URL copied from the dashboard, pasted with Control+V into the first field.
  const s3Api = `${S3_API_BASE}/${moto.bucket}`;
  const urlFile = path.join(dir, 's3api.txt');
  fs.writeFileSync(urlFile, s3Api);
  await clip('UTF8_STRING', urlFile);
  await xclick('.bucket-dialog input[name="s3Api"]');
  assert.equal(await page().evaluate(() => document.activeElement?.getAttribute('name')), 's3Api');
  pointer('key', 'ctrl+v');
  const value = (name) => page().$eval(`.bucket-dialog input[name="${name}"]`, (el) => el.value);
  await waitFor(async () => (await value('bucketName')) === moto.bucket, { what: 'the bucket name from the pasted URL' });
  assert.equal(await value('s3Api'), s3Api);
  assert.equal(await value('accountId'), ACCOUNT);

  await page().click('.bucket-dialog input[name="accessKey"]');
  await page().keyboard.type(moto.accessKey);
  await page().click('.bucket-dialog input[name="secretKey"]');
  await page().keyboard.type(moto.secretKey);
  await page().click('.bucket-check');
  // The check goes through the proxy and the TLS front to moto.
  await page().waitForSelector('.bucket-save', { timeout: 60_000 }).catch(async (e) => {
    const error = await page().$eval('.bucket-check-error', (el) => el.textContent).catch(() => null);
    throw new Error(`the check did not succeed (${error}): ${e.message}\n${tls.logs()}\n${proxy.logs()}`);
  });
  await waitFor(async () => (await alertsSeen()).includes('success'), { what: 'the success alert' });
  await shot('add-bucket-checked');
  tunnelsAfterCheck = tunnels();
  assert.ok(tunnelsAfterCheck > 0, `the check went through the proxy\n${proxy.log()}`);

  await page().click('.bucket-save');
  await waitFor(async () => (await page().$('.modal-backdrop')) === null, { what: 'the dialog to close after Save' });
  await waitFor(async () => (await bucketRows())[0]?.marker, { what: 'the saved bucket as default' });
  assert.deepEqual(await bucketRows(), [
    { lines: [`Bucket: ${moto.bucket}`, `Account ID: ${ACCOUNT}`, 'No public URL: links are temporary, valid for 7 days'], marker: 'Default Bucket' },
  ]);
  await shot('settings-with-bucket');
});

test('Upload: a typed text, a dropped folder and a pasted image under a global path, then Upload', async () => {
  await openScreen('/', '.upload-page');
  await page().waitForSelector('.empty-panel');
  assert.equal(await page().$eval('#upload-bucket', (el) => el.selectedOptions[0].textContent), moto.bucket);
  await shot('upload-empty');

  // New Text is offered only while the queue is empty: it comes first.
  const [newText] = await page().$x("//div[contains(@class,'empty-buttons')]/button[text()='New Text']");
  await newText.click();
  await page().waitForSelector('.text-dialog textarea');
  await page().type('.text-dialog textarea', TEXT);
  await page().click('.text-dialog input', { clickCount: 3 });
  await page().keyboard.type(TEXT_NAME);
  await shot('text-dialog');
  await page().click('.text-dialog button[type=submit]');
  await page().waitForSelector('.text-dialog', { hidden: true });
  await page().waitForSelector('.queue-row');
  expected.set(`${GLOBAL_PATH}/${TEXT_NAME}`, Buffer.from(TEXT));

  // A folder from a file manager: a real X drag and drop.
  await dragFiles([path.join(dir, 'trip')], [OVER_SKIFF]);
  await waitFor(async () => (await queue()).length === 4, { what: 'the folder files in the queue' });
  for (const rel of ['trip/readme.txt', 'trip/photos/beach.jpg', 'trip/big.bin']) {
    expected.set(`${GLOBAL_PATH}/${rel}`, fs.readFileSync(path.join(dir, rel)));
  }

  // An image copied in another program, pasted with Control+V.
  await clip('image/png', path.join(dir, 'picture.png'));
  pointer('mousemove', NEUTRAL.x, NEUTRAL.y);
  pointer('click', 1);
  await sleep(100); // the click's focus change, before the key
  pointer('key', 'ctrl+v');
  await waitFor(async () => (await queue()).length === 5, { what: 'the pasted image in the queue' });
  const image = (await queue()).find((f) => f.type === 'image');
  assert.match(image.remoteFilename, STAMPED_PNG);
  expected.set(`${GLOBAL_PATH}/${image.remoteFilename}`, PNG);

  await page().click('.global-path');
  await page().keyboard.type(GLOBAL_PATH);
  await waitFor(async () => (await queue()).every((f) => f.remoteFilenamePrefix === GLOBAL_PATH),
    { what: 'the global path on every row' });
  const shownKeys = await page().$$eval('.queue-row', (els) => els.map((el) =>
    `${el.querySelector('.prefix-field').value}/${el.querySelector('.name-field').value}`));
  assert.deepEqual(shownKeys.sort(), [...expected.keys()].sort());
  await shot('upload-queue');

  await page().click('.queue-toolbar .button.primary');
  await waitFor(() => page().evaluate(() => location.hash === '#/transfer'), { what: 'the Transfer screen' });
});

test('Transfer: every row ends "Upload Complete", a copied link is the object\'s, the bucket holds the bytes', async () => {
  await page().waitForSelector('.transfer-page');
  assert.equal(await textOf('.transfer-page h1'), 'Transfer');

  // Follow the screen to the end; one look at it while a row still runs.
  let running = null;
  const rows = await waitFor(async () => {
    const now = await transferRows();
    if (!running && now.some((r) => r.kind === 'running')) {
      running = now;
      await shot('transfer-running');
    }
    return now.length === expected.size && now.every((r) => r.kind !== 'running' && r.kind !== 'waiting') ? now : null;
  }, { timeoutMs: 180_000, intervalMs: 50, what: 'every row to finish' });
  await shot('transfer-done');

  if (running) {
    for (const r of running.filter((row) => row.kind === 'running')) {
      // The speed shows once there is one.
      assert.match(r.progress, /^\d{1,3}% - \d+\.\d\dMB \/ \d+\.\d\dMB( - \d+\.\d\dMB\/s)?$/, r.title);
    }
  }
  assert.deepEqual(rows.map((r) => r.title).sort(), [...expected.keys()].sort());
  for (const r of rows) {
    assert.deepEqual([r.title, r.kind, r.status], [r.title, 'success', 'Upload Complete']);
    assert.ok(r.time, `${r.title} shows when it finished`);
  }
  assert.equal(await textOf('.transfer-summary'), `Total: ${expected.size} · Page: 1/1`);

  // Nothing left in progress; the same rows under Completed.
  const selectTab = async (tab) => {
    await page().click(`.transfer-tab[data-tab="${tab}"]`);
    await page().waitForSelector(`.transfer-tab.current[data-tab="${tab}"][aria-pressed="true"]`);
  };
  await selectTab('in-progress');
  await page().waitForSelector('.transfer-nothing');
  assert.equal(await textOf('.transfer-nothing'), 'Nothing');
  await selectTab('completed');
  await waitFor(async () => (await transferRows()).length === expected.size, { what: 'the completed rows' });
  assert.deepEqual(await transferRows(), rows);
  await selectTab('all');
  await waitFor(async () => (await transferRows()).length === expected.size, { what: 'the rows under All' });

  // The bucket has no public URL, so its links are presigned on the endpoint, path-style. When
  // the last item ended, every link went to the clipboard by itself, one per line.
  const presigned = new RegExp(`^${tls.url}/${moto.bucket}/([^?]+)\\?(.*X-Amz-Expires=604800.*)$`);
  const autoCopied = `${expected.size} links copied · valid for 7 days`;
  await waitFor(async () => (await alertsSeen()).includes(autoCopied), { what: `the alert "${autoCopied}"` });
  const lines = clipboardText().split('\n');
  assert.equal(lines.length, expected.size);
  assert.deepEqual(lines.map((l) => decodeURIComponent(presigned.exec(l)?.[1] ?? l)).sort(), [...expected.keys()].sort());
  assert.ok(lines.every((l) => /X-Amz-Signature=[0-9a-f]{64}/.test(l)), lines.join('\n'));

  // The copy button of the text's row: the alert says how long the link opens, the link is on the X clipboard.
  const key = `${GLOBAL_PATH}/${TEXT_NAME}`;
  const index = rows.findIndex((r) => r.title === key);
  const [row] = (await page().$$('.transfer-row')).slice(index, index + 1);
  assert.equal(await row.$eval('.transfer-link-note', (el) => el.textContent), ' · Temporary link, valid for 7 days');
  await (await row.$('.transfer-copy')).click();
  const copied = 'Copy Success · valid for 7 days';
  await waitFor(async () => (await alertsSeen()).includes(copied), { what: `the alert "${copied}"` });
  await shot('transfer-copied');
  const link = await waitFor(() => {
    const text = clipboardText();
    return text?.startsWith('https://') && !text.includes('\n') ? text : null;
  }, { what: 'the link on the X clipboard' });
  assert.equal(presigned.exec(link)?.[1], key);

  const listed = await moto.aws(['s3api', 'list-objects-v2', '--bucket', moto.bucket]);
  assert.deepEqual((listed?.Contents ?? []).map((o) => o.Key).sort(), [...expected.keys()].sort());
  const target = path.join(dir, 'downloaded');
  for (const [k, bytes] of expected) {
    await moto.aws(['s3api', 'get-object', '--bucket', moto.bucket, '--key', k, target]);
    assert.ok(fs.readFileSync(target).equals(bytes), `the bytes of ${k}`);
  }

  // The upload went through the proxy's tunnel to the TLS front, as the check did.
  assert.ok(tunnels() > tunnelsAfterCheck, proxy.log());
  assert.match(tls.accessLog(), /"PUT \//, 'the objects were sent through the TLS front');
});

test('中文, then a restart on the same home: the history, the bucket and the texts are all there', async () => {
  const before = await transferRows();

  await openScreen('/setting', '.settings-page');
  await page().click('.lang-select-button');
  await page().waitForSelector('.lang-select-list [role="option"][data-value="zh"]');
  await page().click('.lang-select-list [role="option"][data-value="zh"]');
  await waitFor(async () => (await textOf('.settings-page h1')) === '设置', { what: 'the Chinese heading' });
  assert.deepEqual(await navLabels(), ['上传', '传输', '浏览', '设置']);
  await shot('settings-zh');
  await waitFor(() => page().evaluate(async () => (await window.__SKIFF_APP__.db.settings.get())?.locale === 'zh'),
    { what: 'the stored language' });
  await closeWindow();

  await launch();
  assert.deepEqual(await navLabels(), ['上传', '传输', '浏览', '设置']);
  await shot('restart-zh');

  await openScreen('/transfer', '.transfer-page');
  assert.equal(await textOf('.transfer-page h1'), '传输');
  assert.deepEqual(await textsOf('.transfer-tab'), ['全部', '传输中', '已完成', '失败']);
  const after = await waitFor(async () => {
    const now = await transferRows();
    return now.length === before.length ? now : null;
  }, { what: 'the history rows' });
  assert.deepEqual(after.map((r) => [r.title, r.kind, r.status, r.time]),
    before.map((r) => [r.title, r.kind, '上传完成', r.time]));
  await shot('transfer-zh');

  await openScreen('/setting', '.settings-page');
  await waitFor(async () => (await bucketRows()).length === 1, { what: 'the bucket list' });
  assert.deepEqual(await bucketRows(), [
    { lines: [`存储桶: ${moto.bucket}`, `账户 ID: ${ACCOUNT}`, '没有公开访问地址：链接为临时链接，有效期 7 天'], marker: '默认存储桶' },
  ]);
  assert.equal(await textOf('.buckets-panel h2'), '存储桶');
  await shot('settings-zh-after-restart');

  await openScreen('/', '.upload-page');
  await page().waitForSelector('.empty-panel');
  assert.equal(await textOf('.upload-page h1'), '上传');
  assert.equal(await page().$eval('#upload-bucket', (el) => el.selectedOptions[0].textContent), moto.bucket);
  await shot('upload-zh');
});
