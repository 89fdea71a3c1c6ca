// Uploads cut off by a kill, with the real executable and moto: three large
// uploads are under way when the program is killed; after the restart each
// shows "Interrupted". One is resumed (only the parts the service lacks are
// sent, and the object is the file), one whose file changed meanwhile is
// refused and started over, one is discarded; no multipart upload is left open.
// A program killed (or terminated) while the service's answer to an upload's
// creation is held back by the fault relay leaves no upload open once it has
// started again.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startMoto, startRelay, launchSkiff, launchOnMotoBucket, makeHome, pressUpload, waitFor, ensureArtifactsDir } from './harness.mjs';

const MIB = 1024 * 1024;
const SIZE = 300 * MIB;
const PART = 5 * MIB;
const PARTS = SIZE / PART;

let moto;
let home;
let dir;
const apps = [];

async function launch() {
  const app = await launchSkiff({ home, env: { AWS_ENDPOINT_URL_S3: moto.endpoint } });
  apps.push(app);
  await app.page.waitForFunction(() => window.__SKIFF_APP__ !== undefined);
  await app.page.waitForSelector('.frame:not(.unsettled)');
  return app;
}

// A sparse file with a mark at every MiB, so that parts sent out of place would show.
function markedFile(name) {
  const file = path.join(dir, name);
  fs.writeFileSync(file, '');
  fs.truncateSync(file, SIZE);
  const fd = fs.openSync(file, 'r+');
  for (let mib = 0; mib < SIZE / MIB; mib++) fs.writeSync(fd, `${name} MiB ${mib}`, mib * MIB);
  fs.closeSync(fd);
  return file;
}

// The ETag S3 gives an object stored in parts of 5 MiB: the MD5 of the parts' MD5s and their count.
function multipartEtag(file) {
  const fd = fs.openSync(file, 'r');
  const buffer = Buffer.alloc(PART);
  const digests = [];
  let parts = 0;
  for (let offset = 0; ; offset += PART, parts++) {
    const read = fs.readSync(fd, buffer, 0, PART, offset);
    if (read === 0) break;
    digests.push(crypto.createHash('md5').update(buffer.subarray(0, read)).digest());
  }
  fs.closeSync(fd);
  return `"${crypto.createHash('md5').update(Buffer.concat(digests)).digest('hex')}-${parts}"`;
}

// Part uploads moto has logged for one multipart upload.
const partRequests = (uploadId) => moto.logs().split('\n').filter((line) =>
  /"PUT \S+\?partNumber=\d+&uploadId=/.test(line) && (line.includes(uploadId) || line.includes(encodeURIComponent(uploadId)))).length;
const openUploads = async () => (await moto.aws(['s3api', 'list-multipart-uploads', '--bucket', moto.bucket]))?.Uploads ?? [];
const heldParts = async (key, uploadId) =>
  (await moto.aws(['s3api', 'list-parts', '--bucket', moto.bucket, '--key', key, '--upload-id', uploadId]))?.Parts ?? [];
const interruptedRows = (app) => app.page.$$eval('.transfer-row[data-kind="interrupted"]', (els) => els.map((el) => ({
  id: el.dataset.fileId,
  title: el.querySelector('.transfer-row-title').textContent,
  status: el.querySelector('.transfer-status-text').textContent,
  problem: el.querySelector('.transfer-interrupted-problem')?.textContent ?? null,
  buttons: [...el.querySelectorAll('button')].map((b) => b.textContent),
})));
const historyStatus = (app, fileId) => app.page.evaluate(async (id) =>
  (await window.__SKIFF_APP__.db.history.page(0, 50)).find((r) => r.fileId === id)?.status ?? null, fileId);

before(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'skiff-e2e-resume-'));
  home = makeHome();
  moto = await startMoto({ auth: true });
});

after(async () => {
  for (const app of apps) await app.close();
  await moto?.stop();
  for (const folder of [dir, home]) if (folder) fs.rmSync(folder, { recursive: true, force: true });
});

test('uploads killed at a third are resumed, started over or discarded after the restart', async () => {
  const files = { resumed: markedFile('resumed.bin'), changed: markedFile('changed.bin'), dropped: markedFile('dropped.bin') };
  const key = (id) => `big/${id}.bin`;

  // Three uploads through the Upload screen's button; the program is killed when the first is a third done.
  const first = await launch();
  await first.page.evaluate(({ accessKey, secretKey, bucket }) => window.__SKIFF_APP__.db.buckets.put({
    type: 'r2', bucketName: bucket, accountId: 'acct0001', accessKey, secretKey, customDomain: '', s3Api: '',
  }), moto);
  await first.page.evaluate(() => window.__SKIFF_APP__.appState.updateSettings({ autoCopyLinks: false }));
  // The Upload screen reads the buckets when it opens: open it afresh.
  await first.page.evaluate(() => window.__SKIFF_APP__.navigate('/transfer'));
  await first.page.waitForSelector('.transfer-page h1');
  await first.page.evaluate(() => window.__SKIFF_APP__.navigate('/'));
  await first.page.waitForSelector('#upload-bucket');
  await first.page.waitForFunction(() => window.__SKIFF_APP__.appState.selectedBucket.value !== null);
  await first.page.evaluate((files) => {
    window.__SKIFF_APP__.appState.files.value = Object.entries(files).map(([id, filePath]) => ({
      id, type: 'file', source: { filePath }, remoteFilename: `${id}.bin`, remoteFilenamePrefix: 'big',
    }));
  }, files);
  await pressUpload(first.page);
  await waitFor(() => first.page.evaluate(() => {
    const report = window.__SKIFF_APP__.appState.progress.value.get('resumed');
    return (report?.status?.uploading?.bytesUploaded ?? 0) >= 100 * 1024 * 1024;
  }), { timeoutMs: 120_000, intervalMs: 20, what: 'a third of the first upload' });
  process.kill(-first.proc.pid, 'SIGKILL');
  await first.proc.exited;

  const second = await launch();
  const records = await second.page.evaluate(() => window.__SKIFF_APP__.db.uploads.list());
  assert.deepEqual(records.map((r) => r.fileId).sort(), ['changed', 'dropped', 'resumed']);
  const uploadIds = Object.fromEntries(records.map((r) => [r.fileId, r.uploadId]));
  for (const record of records) {
    assert.equal(record.key, key(record.fileId));
    assert.equal(record.size, SIZE);
    assert.equal(record.partSize, PART);
    assert.equal(typeof record.bucketId, 'number');
    assert.ok(!JSON.stringify(record).includes(moto.secretKey), 'no secret in the journal');
  }
  assert.equal((await openUploads()).length, 3);

  await second.page.evaluate(() => window.__SKIFF_APP__.navigate('/transfer'));
  await second.page.waitForSelector('.transfer-row[data-kind="interrupted"]');
  assert.deepEqual((await interruptedRows(second)).map(({ id, title, status, buttons }) => ({ id, title, status, buttons })),
    records.map((r) => ({ id: r.fileId, title: r.key, status: 'Interrupted', buttons: ['Resume', 'Discard'] })));
  await second.page.click('.transfer-tab[data-tab="in-progress"]');
  assert.equal((await interruptedRows(second)).length, 3, 'also under "In Progress"');
  await second.page.click('.transfer-tab[data-tab="completed"]');
  assert.equal((await interruptedRows(second)).length, 0, 'not under "Completed"');
  await second.page.click('.transfer-tab[data-tab="all"]');
  await second.page.screenshot({ path: path.join(ensureArtifactsDir(), 'resume-interrupted.png') });

  // Resume: the row becomes a running row, then a finished one; only the missing parts go out.
  const held = (await heldParts(key('resumed'), uploadIds.resumed)).length;
  assert.ok(held > 0 && held < PARTS, `${held} parts held`);
  const sentBefore = partRequests(uploadIds.resumed);
  await second.page.click('.transfer-row[data-file-id="resumed"] .transfer-resume');
  await waitFor(async () => (await historyStatus(second, 'resumed')) !== null, { timeoutMs: 180_000, what: 'the resumed upload to end' });
  assert.equal(await historyStatus(second, 'resumed'), 'success');
  assert.equal(partRequests(uploadIds.resumed) - sentBefore, PARTS - held, 'only the missing parts were sent');
  const stored = await moto.aws(['s3api', 'head-object', '--bucket', moto.bucket, '--key', key('resumed')]);
  assert.equal(stored.ContentLength, SIZE);
  assert.equal(stored.ETag, multipartEtag(files.resumed), 'the same bytes in the same parts');

  // A file changed since: a clear refusal, then "Start over" sends it from the start.
  const fd = fs.openSync(files.changed, 'r+');
  fs.writeSync(fd, 'changed after the kill', 7 * MIB);
  fs.closeSync(fd);
  await second.page.click('.transfer-row[data-file-id="changed"] .transfer-resume');
  const refused = await waitFor(async () => (await interruptedRows(second)).find((r) => r.id === 'changed' && r.problem),
    { what: 'the refusal of the changed file' });
  assert.equal(refused.problem, 'The file has changed since the upload was interrupted; it can only be uploaded again from the start.');
  assert.deepEqual(refused.buttons, ['Start over', 'Discard']);
  await second.page.screenshot({ path: path.join(ensureArtifactsDir(), 'resume-file-changed.png') });
  await second.page.click('.transfer-row[data-file-id="changed"] .transfer-start-over');
  await waitFor(async () => (await historyStatus(second, 'changed')) !== null, { timeoutMs: 180_000, what: 'the new upload to end' });
  assert.equal(await historyStatus(second, 'changed'), 'success');
  const restarted = await moto.aws(['s3api', 'head-object', '--bucket', moto.bucket, '--key', key('changed')]);
  assert.equal(restarted.ETag, multipartEtag(files.changed));

  // Discard: the upload is aborted on the service and its row goes.
  await second.page.click('.transfer-row[data-file-id="dropped"] .transfer-discard');
  await waitFor(async () => (await interruptedRows(second)).length === 0, { what: 'the discarded row to go' });
  assert.deepEqual(await openUploads(), [], 'no multipart upload left open');
  assert.deepEqual(await second.page.evaluate(() => window.__SKIFF_APP__.db.uploads.list()), []);
  await assert.rejects(moto.aws(['s3api', 'head-object', '--bucket', moto.bucket, '--key', key('dropped')]));
});

test('a program ended while its upload is being created leaves nothing open once started again', async () => {
  for (const signal of ['SIGKILL', 'SIGTERM']) {
    const file = path.join(dir, `created-${signal}.bin`);
    fs.writeFileSync(file, crypto.randomBytes(PART + 1000));
    // No "/" in the key: moto's signature check refuses a query holding "%", as the listing's prefix would.
    const key = `created-${signal}.bin`;
    const openOfKey = async () => (await openUploads()).filter((u) => u.Key === key);
    // The service creates the upload; its answer never reaches Skiff.
    const relay = await startRelay(moto.port, [{ match: String.raw`^POST \S+\?uploads`, action: 'hold' }], dir);
    const ownHome = makeHome();
    try {
      const first = await launchOnMotoBucket(moto, { env: { AWS_ENDPOINT_URL_S3: relay.endpoint }, home: ownHome });
      apps.push(first);
      await first.page.evaluate(({ filePath, signal }) => {
        window.__SKIFF_APP__.appState.files.value = [{ id: `created-${signal}`, type: 'file', source: { filePath }, remoteFilename: `created-${signal}.bin`, remoteFilenamePrefix: '' }];
      }, { filePath: file, signal });
      await pressUpload(first.page);
      await waitFor(async () => (await openOfKey()).length > 0, { timeoutMs: 30_000, what: `the upload open on the service (${signal})` });
      process.kill(-first.proc.pid, signal);
      await first.proc.exited;
      assert.ok((await openOfKey()).length > 0, 'open, with no answer seen by Skiff');

      const second = await launchSkiff({ home: ownHome, env: { AWS_ENDPOINT_URL_S3: relay.endpoint } });
      apps.push(second);
      await second.page.waitForSelector('.frame:not(.unsettled)');
      await waitFor(async () => (await openOfKey()).length === 0, { timeoutMs: 60_000, what: `nothing open after the restart (${signal})` });
      await waitFor(async () => (await second.page.evaluate(() => window.__SKIFF_APP__.db.uploads.list())).length === 0,
        { what: 'the record to go' });
      await second.page.evaluate(() => window.__SKIFF_APP__.navigate('/transfer'));
      await second.page.waitForSelector('.transfer-page h1');
      assert.equal(await second.page.$('.transfer-row[data-kind="interrupted"]'), null, 'nothing to resume is shown');
      await second.close();
    } finally {
      await relay.stop();
      fs.rmSync(ownHome, { recursive: true, force: true });
    }
  }
});
