// The Transfer screen with the real executable and moto: a queue of small
// files, a 12 MiB file, a missing file and a long upload that is cancelled;
// the running row with its bar, the finished rows, links copied to the X
// clipboard, and paging through 45 finished items.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startMoto, launchSkiff, invoke, waitFor, ensureArtifactsDir } from './harness.mjs';

const DOMAIN = 'https://cdn.example.com';
const MIB = 1024 * 1024;

let moto;
let app;
let dir;

const state = (fn, ...args) => app.page.evaluate(fn, ...args);
const shot = (name) => app.page.screenshot({ path: path.join(ensureArtifactsDir(), name) });
const clipboardText = () => execFileSync('xclip', ['-selection', 'clipboard', '-o'], { timeout: 5000 }).toString();
const rows = () => app.page.$$eval('.transfer-row', (els) => els.map((el) => ({
  id: el.dataset.fileId,
  kind: el.dataset.kind,
  title: el.querySelector('.transfer-row-title').textContent,
  status: el.querySelector('.transfer-status-text')?.textContent ?? null,
  time: el.querySelector('.transfer-time')?.textContent ?? null,
  line: el.querySelector('.transfer-progress-line')?.textContent ?? null,
})));
const summary = () => app.page.$eval('.transfer-summary', (el) => el.textContent);
const pager = () => app.page.$eval('.transfer-footer', (el) =>
  [...el.querySelectorAll('button')].map((b) => `${b.textContent}:${b.disabled ? 'off' : 'on'}`).join(' '));
const selectedTab = () => app.page.$$eval('.transfer-tab', (els) =>
  els.filter((el) => el.getAttribute('aria-pressed') === 'true').map((el) => el.dataset.tab));

// Clicks a row's copy button and answers what landed on the X clipboard. The
// alerts are recorded as they are set, so a slow poll cannot miss one that the
// frame has already taken down again.
async function copyFrom(fileId) {
  await state(() => {
    const { alertMessage } = window.__SKIFF_APP__.appState;
    alertMessage.value = '';
    window.__copyAlerts = [];
    window.__stopCopyAlerts?.();
    window.__stopCopyAlerts = alertMessage.subscribe((text) => text && window.__copyAlerts.push(text));
  });
  await app.page.click(`.transfer-row[data-file-id="${fileId}"] .transfer-copy`);
  const alerts = await waitFor(async () => {
    const seen = await state(() => window.__copyAlerts);
    return seen.length ? seen : null;
  }, { timeoutMs: 30_000, what: `an alert after copying ${fileId}` });
  assert.deepEqual(alerts, ['Copy Success']);
  return clipboardText();
}

before(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'skiff-e2e-transfer-'));
  moto = await startMoto({ auth: true });
  app = await launchSkiff({ env: { AWS_ENDPOINT_URL_S3: moto.endpoint } });
  await app.page.waitForFunction(() => window.__SKIFF_APP__ !== undefined);
  await app.page.waitForSelector('.frame:not(.unsettled)');
  // The rows' own copy buttons are under test here: no batch copies its links by itself meanwhile.
  await state(() => window.__SKIFF_APP__.appState.updateSettings({ autoCopyLinks: false }));
  await state(({ accessKey, secretKey, bucket, domain }) => window.__SKIFF_APP__.db.buckets.put({
    type: 'r2', bucketName: bucket, accountId: 'acct0001', accessKey, secretKey, customDomain: domain, s3Api: '',
  }), { accessKey: moto.accessKey, secretKey: moto.secretKey, bucket: moto.bucket, domain: DOMAIN });
});

after(async () => {
  await app?.close();
  await moto?.stop();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

test('an empty history shows "Nothing" on every tab', async () => {
  await state(() => window.__SKIFF_APP__.navigate('/transfer'));
  await app.page.waitForSelector('.transfer-page h1');
  assert.equal(await app.page.$eval('.transfer-page h1', (el) => el.textContent), 'Transfer');
  assert.deepEqual(await app.page.$$eval('.transfer-tab', (els) => els.map((el) => el.textContent)),
    ['All', 'In Progress', 'Completed', 'Failed']);
  for (const tab of ['all', 'in-progress', 'completed', 'failed']) {
    await app.page.click(`.transfer-tab[data-tab="${tab}"]`);
    await app.page.waitForSelector('.transfer-nothing');
    assert.deepEqual(await selectedTab(), [tab]);
    assert.equal(await app.page.$eval('.transfer-nothing', (el) => el.textContent), 'Nothing');
    assert.equal(await app.page.$('.transfer-footer'), null);
  }
});

test('a queue runs, its rows follow it, and each finished row says how it ended', async () => {
  const small = ['a.txt', 'b.txt', 'c.json', 'd.png'];
  for (const name of small) fs.writeFileSync(path.join(dir, name), `bytes of ${name}`);
  const big = crypto.randomBytes(12 * MIB);
  fs.writeFileSync(path.join(dir, 'big.bin'), big);
  // Sparse: takes no disk and is still running when it is cancelled.
  fs.writeFileSync(path.join(dir, 'long.bin'), '');
  fs.truncateSync(path.join(dir, 'long.bin'), 300 * MIB);
  const item = (id, name, prefix = 'e2e') => ({
    id, type: 'file', source: { filePath: path.join(dir, name) }, remoteFilename: name, remoteFilenamePrefix: prefix,
  });
  const queue = [
    item('long', 'long.bin'),
    ...small.map((name, i) => item(`small-${i}`, name)),
    item('big', 'big.bin'),
    item('missing', 'not-there.txt'),
  ];

  // The queue goes through the Upload screen's own button, which opens the Transfer screen.
  await state(() => window.__SKIFF_APP__.navigate('/'));
  await app.page.waitForSelector('#upload-bucket');
  await state((files) => { window.__SKIFF_APP__.appState.files.value = files; }, queue);
  await app.page.waitForSelector('.queue-toolbar .button.primary');
  await app.page.click('.queue-toolbar .button.primary');
  await waitFor(() => state(() => location.hash === '#/transfer'), { what: 'the Transfer screen' });

  // The long upload: its bar grows and its line carries sizes and speed.
  const runningLine = /^(\d{1,3})% - (\d+\.\d\d)MB \/ 300\.00MB - \d+\.\d\dMB\/s$/;
  await waitFor(async () => {
    const long = (await rows()).find((r) => r.id === 'long');
    return long?.kind === 'running' && runningLine.test(long.line) && Number(runningLine.exec(long.line)[2]) > 0;
  }, { timeoutMs: 30_000, what: 'the long upload running with a speed' });
  const fill = await app.page.$eval('.transfer-row[data-file-id="long"] .transfer-bar-fill', (el) =>
    parseFloat(el.style.width));
  assert.ok(fill > 0 && fill < 100, `bar at ${fill}%`);
  assert.equal((await rows())[0].id, 'long', 'running items stand on top in first-report order');
  await shot('transfer-running.png');

  // A running row's link copies just like a finished one's.
  assert.equal(await copyFrom('long'), `${DOMAIN}/e2e/long.bin`);
  // The row's own cancel button stops it (its multipart upload is aborted).
  assert.equal(await app.page.$eval('.transfer-row[data-file-id="long"] .transfer-cancel', (el) => el.title), 'Cancel');
  await app.page.click('.transfer-row[data-file-id="long"] .transfer-cancel');

  await waitFor(async () => {
    const now = await rows();
    return now.length === queue.length && now.every((r) => r.kind !== 'running');
  }, { timeoutMs: 60_000, what: 'every row finished' });
  const finished = await rows();
  const byId = Object.fromEntries(finished.map((r) => [r.id, r]));
  for (const [i, name] of small.entries()) {
    assert.equal(byId[`small-${i}`].status, 'Upload Complete');
    assert.equal(byId[`small-${i}`].title, `e2e/${name}`);
  }
  assert.equal(byId.big.status, 'Upload Complete');
  assert.equal(byId.missing.status, 'Upload Failed:No such file or directory (os error 2)');
  assert.equal(byId.long.status, 'Cancelled');

  // Newest first, and for the same second by descending id; the time in the system's own format.
  const records = await state(() => window.__SKIFF_APP__.db.history.page(0, 20));
  const when = Object.fromEntries(records.map((r) => [r.fileId, r.timestamp]));
  const expectedOrder = [...finished].map((r) => r.id)
    .sort((a, b) => when[b] - when[a] || (a < b ? 1 : a > b ? -1 : 0));
  assert.deepEqual(finished.map((r) => r.id), expectedOrder);
  for (const r of finished) {
    assert.equal(r.time, await state((t) => new Date(t * 1000).toLocaleString(), when[r.id]), r.id);
  }
  assert.equal(await summary(), `Total: ${queue.length} · Page: 1/1`);
  assert.equal(await pager(), 'Previous:off Next:off');

  assert.equal(await copyFrom('big'), `${DOMAIN}/e2e/big.bin`);
  const target = path.join(dir, 'downloaded.bin');
  await moto.aws(['s3api', 'get-object', '--bucket', moto.bucket, '--key', 'e2e/big.bin', target]);
  assert.ok(fs.readFileSync(target).equals(big), 'the 12 MiB object arrived whole');
  await shot('transfer-finished.png');
  const uploads = await moto.aws(['s3api', 'list-multipart-uploads', '--bucket', moto.bucket]);
  assert.deepEqual(uploads?.Uploads ?? [], [], 'the cancelled upload left nothing open');

  // Delete from bucket: asked first, then the object is gone and the row says so, without a link.
  const row = '.transfer-row[data-file-id="small-0"]';
  await app.page.click(`${row} .transfer-delete`);
  await app.page.waitForSelector('.confirm-dialog');
  assert.equal(await app.page.$eval('#confirm-text', (el) => el.textContent),
    `Delete e2e/a.txt from bucket ${moto.bucket}? Its link stops working; this cannot be undone.`);
  await app.page.click('.confirm-yes');
  await app.page.waitForSelector(`${row}[data-deleted] .transfer-status-text`);
  assert.equal(await app.page.$eval(`${row} .transfer-status-text`, (el) => el.textContent), 'Deleted from bucket');
  assert.equal(await app.page.$(`${row} .transfer-copy`), null);
  const listed = await moto.aws(['s3api', 'list-objects-v2', '--bucket', moto.bucket]);
  const keys = (listed?.Contents ?? []).map((o) => o.Key);
  assert.ok(!keys.includes('e2e/a.txt') && keys.includes('e2e/b.txt'), keys.join(' '));
});

test('45 finished items page 20, 20, 5; tabs return to page 1; leaving the screen starts it afresh', async () => {
  const before = (await rows()).length;
  const texts = Array.from({ length: 45 - before }, (_, i) => ({
    id: `text-${String(i).padStart(2, '0')}`, type: 'text', source: { fileContent: `text ${i}` },
    remoteFilename: `notes/${i}.txt`,
  }));
  const sent = await invoke(app.page, 'r2_upload', {
    bucketName: moto.bucket, accountId: 'acct0001', accessKey: moto.accessKey, secretKey: moto.secretKey,
    domain: DOMAIN, files: texts,
  });
  assert.deepEqual(sent, { ok: true, value: null });
  // Running and finished items add up to 45 from the moment the batch is sent, so the summary alone
  // says nothing of whether the page has been read since the last item ended: no running row may be left.
  await waitFor(async () => (await state(() => window.__SKIFF_APP__.db.history.count())) === 45
    && (await app.page.$('.transfer-summary')) !== null && (await summary()) === 'Total: 45 · Page: 1/3'
    && (await rows()).every((r) => r.kind !== 'running'),
  { timeoutMs: 60_000, what: '45 finished items listed' });

  const seen = [];
  for (const [page, size, buttons] of [
    [1, 20, 'Previous:off Next:on'], [2, 20, 'Previous:on Next:on'], [3, 5, 'Previous:on Next:off'],
  ]) {
    await waitFor(async () => (await app.page.$('.transfer-summary')) !== null
      && (await summary()) === `Total: 45 · Page: ${page}/3`, { what: `page ${page}` });
    const now = await rows();
    assert.equal(now.length, size, `page ${page}`);
    assert.equal(await pager(), buttons);
    seen.push(...now.map((r) => r.id));
    if (page === 3) await shot('transfer-page-3.png');
    else await app.page.click('.transfer-next');
  }
  assert.equal(new Set(seen).size, 45, 'every item once');

  await app.page.click('.transfer-previous');
  await waitFor(async () => (await app.page.$('.transfer-summary')) !== null
    && (await summary()) === 'Total: 45 · Page: 2/3', { what: 'back to page 2' });
  await app.page.click('.transfer-tab[data-tab="completed"]');
  // The failed and the cancelled item of the queue are under "Failed".
  await waitFor(async () => (await app.page.$('.transfer-summary')) !== null
    && (await summary()) === 'Total: 43 · Page: 1/3', { what: 'the tab choice resets the page' });
  assert.deepEqual(await selectedTab(), ['completed']);
  await app.page.click('.transfer-tab[data-tab="in-progress"]');
  await app.page.waitForSelector('.transfer-nothing');

  // Leaving the screen and coming back starts again on "All", page 1.
  await state(() => window.__SKIFF_APP__.navigate('/setting'));
  await state(() => window.__SKIFF_APP__.navigate('/transfer'));
  await waitFor(async () => (await app.page.$('.transfer-summary')) !== null
    && (await summary()) === 'Total: 45 · Page: 1/3', { what: 'page 1 again' });
  assert.deepEqual(await selectedTab(), ['all']);
});

test('a batch of 300 running items draws only the rows in view, and scrolling reaches all of them', async () => {
  // Running reports as the engine sends them, put straight into the progress map.
  await state(() => {
    const { appState } = window.__SKIFF_APP__;
    const running = new Map();
    for (let i = 0; i < 300; i++) {
      const fileId = `run-${String(i).padStart(3, '0')}`;
      running.set(fileId, {
        fileId, filename: `batch/${fileId}`, url: `https://cdn.example.com/batch/${fileId}`, timestamp: 1_800_000_000,
        status: { uploading: { progress: i / 300, bytesUploaded: i * 1024, totalBytes: 300 * 1024, speed: 2048 } },
      });
    }
    appState.progress.value = running;
  });
  await waitFor(async () => (await summary()) === 'Total: 345 · Page: 1/18', { what: 'the running items counted' });
  const drawn = () => app.page.$$eval('.transfer-row[data-kind="running"]', (els) =>
    els.map((el) => [el.dataset.fileId, el.getBoundingClientRect().height]));
  const top = await drawn();
  assert.ok(top.length > 0 && top.length < 40, `${top.length} running rows drawn`);
  assert.equal(top[0][0], 'run-000');
  const height = top[0][1];
  assert.ok(top.every(([, h]) => h === height), 'running rows share one height');

  // The list is as tall as with every row drawn: each running row sits where it would, and the history follows.
  await app.page.$eval('.transfer-panel', (el, y) => { el.scrollTop = y; }, 295 * height);
  await waitFor(async () => (await drawn()).some(([id]) => id === 'run-299'), { what: 'the last running row' });
  const offset = (id) => app.page.$eval(`.transfer-row[data-file-id="${id}"]`, (el) =>
    el.getBoundingClientRect().top - document.querySelector('.transfer-rows').getBoundingClientRect().top);
  assert.equal(Math.round(await offset('run-299')), Math.round(299 * height));
  const firstFinished = (await rows()).find((r) => r.kind !== 'running');
  assert.equal(Math.round(await offset(firstFinished.id)), Math.round(300 * height));
  await app.page.$eval('.transfer-panel', (el) => { el.scrollTop = el.scrollHeight; });
  await waitFor(async () => !(await drawn()).some(([id]) => id === 'run-299'), { what: 'the running rows out of view' });
  assert.equal((await rows()).filter((r) => r.kind !== 'running').length, 20);
  await shot('transfer-many-running.png');
  await state(() => { window.__SKIFF_APP__.appState.progress.value = new Map(); });
});
