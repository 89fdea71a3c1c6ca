// An upload the network cuts off, with the real executable, moto and the
// engine tests' fault relay between them: connections are refused for a few
// seconds once a third of the parts are on the service. The row turns
// "Interrupted" in this session, with Resume and Discard and the failure the
// upload was kept after; Skiff resumes it by itself once the relay answers
// again, and the object is the file. No multipart upload is left open.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startMoto, startRelay, launchSkiff, makeHome, pressUpload, waitFor, ensureArtifactsDir } from './harness.mjs';

const MIB = 1024 * 1024;
const PART = 5 * MIB;
const PARTS = 12;
const OUTAGE_SECONDS = 8;

let moto;
let relay;
let home;
let dir;
let app;

const openUploads = async () => (await moto.aws(['s3api', 'list-multipart-uploads', '--bucket', moto.bucket]))?.Uploads ?? [];
const historyStatus = (fileId) => app.page.evaluate(async (id) =>
  (await window.__SKIFF_APP__.db.history.page(0, 50)).find((r) => r.fileId === id)?.status ?? null, fileId);
const keptRow = () => app.page.$eval('.transfer-row[data-kind="interrupted"]', (el) => ({
  id: el.dataset.fileId,
  status: el.querySelector('.transfer-status-text').textContent,
  problem: el.querySelector('.transfer-interrupted-problem')?.textContent ?? null,
  auto: el.querySelector('.transfer-auto-resume')?.textContent ?? null,
  buttons: [...el.querySelectorAll('button')].map((b) => b.textContent),
})).catch(() => null);

before(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'skiff-e2e-kept-'));
  home = makeHome();
  moto = await startMoto();
  relay = await startRelay(moto.port, [{ match: String.raw`^PUT \S+\?partNumber=5&`, action: 'outage', seconds: OUTAGE_SECONDS, times: 1 }], dir);
  app = await launchSkiff({ home, env: { AWS_ENDPOINT_URL_S3: relay.endpoint } });
  await app.page.waitForFunction(() => window.__SKIFF_APP__ !== undefined);
  await app.page.waitForSelector('.frame:not(.unsettled)');
});

after(async () => {
  await app?.close();
  await relay?.stop();
  await moto?.stop();
  for (const folder of [dir, home]) if (folder) fs.rmSync(folder, { recursive: true, force: true });
});

test('an upload cut off by the network waits as interrupted and is resumed by itself once the service answers', async () => {
  const file = path.join(dir, 'cut.bin');
  fs.writeFileSync(file, crypto.randomBytes(PARTS * PART - 1000));
  await app.page.evaluate(({ accessKey, secretKey, bucket }) => window.__SKIFF_APP__.db.buckets.put({
    type: 'r2', bucketName: bucket, accountId: 'acct0001', accessKey, secretKey, customDomain: '', s3Api: '',
  }), moto);
  await app.page.evaluate(() => window.__SKIFF_APP__.appState.updateSettings({ autoCopyLinks: false, partsPerFile: 2 }));
  // The Upload screen reads the buckets when it opens: open it afresh.
  await app.page.evaluate(() => window.__SKIFF_APP__.navigate('/transfer'));
  await app.page.waitForSelector('.transfer-page h1');
  await app.page.evaluate(() => window.__SKIFF_APP__.navigate('/'));
  await app.page.waitForSelector('#upload-bucket');
  await app.page.waitForFunction(() => window.__SKIFF_APP__.appState.selectedBucket.value !== null);
  await app.page.evaluate((filePath) => {
    window.__SKIFF_APP__.appState.files.value = [{ id: 'cut', type: 'file', source: { filePath }, remoteFilename: 'cut.bin', remoteFilenamePrefix: 'net' }];
  }, file);
  await pressUpload(app.page);
  await app.page.waitForSelector('.transfer-page h1');

  // The outage: the row waits as interrupted, its parts and record kept.
  const row = await waitFor(keptRow, { timeoutMs: 60_000, intervalMs: 50, what: 'the interrupted row' });
  assert.equal(row.id, 'cut');
  assert.equal(row.status, 'Interrupted');
  assert.match(row.problem, /^Stopped, parts kept: (dispatch failure|request has timed out)$/);
  assert.equal(row.auto, 'Skiff resumes it by itself once the service answers again.');
  assert.deepEqual(row.buttons, ['Resume', 'Discard']);
  await app.page.screenshot({ path: path.join(ensureArtifactsDir(), 'kept-interrupted.png') });
  assert.equal(await historyStatus('cut'), null, 'not in the history');
  const [record] = await app.page.evaluate(() => window.__SKIFF_APP__.db.uploads.list());
  assert.equal(record.fileId, 'cut');
  assert.deepEqual((await openUploads()).map((u) => u.UploadId), [record.uploadId], 'the upload is open, and recorded');

  // Resumed by itself after the outage; only the missing parts go out again.
  await waitFor(async () => (await historyStatus('cut')) !== null, { timeoutMs: 120_000, what: 'the upload to be resumed and end' });
  assert.equal(await historyStatus('cut'), 'success');
  const stored = await moto.aws(['s3api', 'head-object', '--bucket', moto.bucket, '--key', 'net/cut.bin']);
  assert.equal(stored.ContentLength, PARTS * PART - 1000);
  assert.match(stored.ETag, new RegExp(`-${PARTS}"$`));
  const got = path.join(dir, 'got.bin');
  await moto.aws(['s3api', 'get-object', '--bucket', moto.bucket, '--key', 'net/cut.bin', got]);
  assert.ok(fs.readFileSync(got).equals(fs.readFileSync(file)), 'the object is the file');
  assert.deepEqual(await openUploads(), []);
  assert.deepEqual(await app.page.evaluate(() => window.__SKIFF_APP__.db.uploads.list()), []);
  assert.equal(await keptRow(), null, 'the row has gone');
  assert.ok(relay.requests().some((r) => r.request.startsWith('GET ') && r.request.includes('uploadId=')), 'resumed from the part list');
});
