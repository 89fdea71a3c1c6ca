// r2_upload and r2_cancel_upload through the real bridge against moto: the
// page gets every item's events in order and the objects arrive whole.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startMoto, launchSkiff, invoke, collectEvents, waitFor } from './harness.mjs';

let moto;
let app;
let dir;
before(async () => {
  moto = await startMoto({ auth: true });
  app = await launchSkiff({ env: { AWS_ENDPOINT_URL_S3: moto.endpoint } });
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'skiff-e2e-upload-'));
});
after(async () => {
  await app?.close();
  await moto?.stop();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

const args = (files, over = {}) => ({
  bucketName: moto.bucket, accountId: '0123abcd', accessKey: moto.accessKey, secretKey: moto.secretKey, files, ...over,
});
const isFinal = (event) => typeof event.status === 'string' || 'error' in event.status;

test('a batch uploads and its events reach the page in order', async () => {
  const big = crypto.randomBytes(12 * 1024 * 1024);
  const bigPath = path.join(dir, 'big.bin');
  fs.writeFileSync(bigPath, big);
  const events = await collectEvents(app.page, 'upload-progress');
  const files = [
    { id: 'e2e-big', source: { filePath: bigPath }, type: 'file', remoteFilename: 'e2e/big.bin', remoteFilenamePrefix: 'e2e' },
    { id: 'e2e-text', source: { fileContent: 'hello from the page' }, type: 'text', remoteFilename: 'e2e/hello.txt' },
    { id: 'e2e-missing', source: { filePath: path.join(dir, 'nope') }, remoteFilename: 'e2e/nope' },
  ];
  const res = await invoke(app.page, 'r2_upload', args(files, { domain: 'https://cdn.example' }));
  assert.deepEqual(res, { ok: true, value: null });
  await waitFor(async () => (await events()).filter(isFinal).length === 3, { timeoutMs: 60_000, what: 'three final events' });

  const all = await events();
  const of = (id) => all.filter((e) => e.fileId === id);
  for (const { id } of files) {
    assert.deepEqual(of(id)[0].status, { uploading: { progress: 0, bytesUploaded: 0, totalBytes: 0, speed: 0 } }, id);
    assert.equal(of(id).filter(isFinal).length, 1, id);
    assert.ok(isFinal(of(id).at(-1)), `${id} ends with its final event`);
  }
  const big_ = of('e2e-big');
  assert.equal(big_.at(-1).status, 'success');
  assert.equal(big_.at(-1).url, 'https://cdn.example/e2e/big.bin');
  assert.deepEqual(Object.keys(big_[1]), ['fileId', 'filename', 'url', 'status', 'timestamp']);
  const closing = big_.at(-2).status.uploading;
  assert.equal(closing.bytesUploaded, big.length);
  assert.equal(closing.totalBytes, big.length);
  assert.equal(closing.progress, 1);
  assert.equal(of('e2e-text').length, 2);
  assert.equal(of('e2e-text').at(-1).status, 'success');
  assert.deepEqual(of('e2e-missing').at(-1).status,
    { error: { message: 'No such file or directory (os error 2)', code: 'UPLOAD_ERROR' } });

  const head = await moto.aws(['s3api', 'head-object', '--bucket', moto.bucket, '--key', 'e2e/big.bin']);
  assert.equal(head.ContentLength, big.length);
  assert.match(head.ETag, /-3"$/, 'three parts');
  const text = path.join(dir, 'hello.txt');
  await moto.aws(['s3api', 'get-object', '--bucket', moto.bucket, '--key', 'e2e/hello.txt', text]);
  assert.equal(fs.readFileSync(text, 'utf8'), 'hello from the page');
  await events.stop();
});

test('cancelling a running upload ends it with "cancelled" and leaves nothing open', async () => {
  const bigPath = path.join(dir, 'sparse.bin');
  fs.writeFileSync(bigPath, '');
  fs.truncateSync(bigPath, 400 * 1024 * 1024); // sparse: no disk, and still running when stopped
  const events = await collectEvents(app.page, 'upload-progress');
  const item = { id: 'e2e-cancel', source: { filePath: bigPath }, remoteFilename: 'e2e/cancelled.bin' };
  assert.deepEqual(await invoke(app.page, 'r2_upload', args([item])), { ok: true, value: null });
  await waitFor(async () => (await events()).some((e) => e.status.uploading?.bytesUploaded > 0),
    { timeoutMs: 30_000, what: 'a running event' });
  assert.deepEqual(await invoke(app.page, 'r2_cancel_upload', { fileId: 'e2e-cancel' }), { ok: true, value: null });
  await waitFor(async () => (await events()).some(isFinal), { timeoutMs: 30_000, what: 'the final event' });

  const mine = (await events()).filter((e) => e.fileId === 'e2e-cancel');
  assert.equal(mine.at(-1).status, 'cancelled');
  const open = await moto.aws(['s3api', 'list-multipart-uploads', '--bucket', moto.bucket]);
  assert.ok(!(open?.Uploads ?? []).some((u) => u.Key === 'e2e/cancelled.bin'), 'the upload was aborted');
  assert.deepEqual(await invoke(app.page, 'r2_cancel_upload', { fileId: 'e2e-cancel' }), { ok: true, value: null });
  await events.stop();
});
