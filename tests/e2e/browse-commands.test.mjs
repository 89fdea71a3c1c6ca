// The bucket browsing commands through the real bridge against moto (without
// authentication: its signature check refuses even botocore's listings with a
// delimiter): a listing page with its folders, head, copy, a download
// whose download-progress events reach the page, and a batch delete.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startMoto, launchSkiff, invoke, collectEvents, waitFor } from './harness.mjs';

let moto;
let app;
let dir;
before(async () => {
  moto = await startMoto();
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'skiff-browse-'));
  const file = path.join(dir, 'source.bin');
  fs.writeFileSync(file, Buffer.alloc(300_000, 7));
  for (const key of ['photos/a.bin', 'photos/2024/b.bin', 'top.bin'])
    await moto.aws(['s3api', 'put-object', '--bucket', moto.bucket, '--key', key, '--body', file]);
  app = await launchSkiff({ env: { AWS_ENDPOINT_URL_S3: moto.endpoint } });
});
after(async () => {
  await app?.close();
  await moto?.stop();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

const bucket = () => ({ bucketName: moto.bucket, accountId: 'acct0001', accessKey: moto.accessKey, secretKey: moto.secretKey });

async function call(command, args) {
  const res = await invoke(app.page, command, { ...bucket(), ...args });
  assert.equal(res.ok, true, `${command}: ${JSON.stringify(res.error)}`);
  return res.value;
}

test('list, head, copy, download with its events, delete', async () => {
  const top = await call('r2_list_objects', { prefix: '', delimiter: '/' });
  assert.deepEqual(top.folders, ['photos/']);
  assert.deepEqual(top.objects.map((o) => [o.key, o.size]), [['top.bin', 300_000]]);
  assert.equal(top.nextToken, null);
  const inner = await call('r2_list_objects', { prefix: 'photos/', delimiter: '/', maxKeys: 1 });
  assert.deepEqual(inner.folders, ['photos/2024/']);
  assert.equal(typeof inner.nextToken, 'string');

  const head = await call('r2_head_object', { key: 'photos/a.bin' });
  assert.equal(head.size, 300_000);
  assert.match(head.lastModified, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.000Z$/);

  assert.equal(await call('r2_copy_object', { sourceKey: 'photos/a.bin', key: 'copied/a.bin' }), null);

  const events = await collectEvents(app.page, 'download-progress');
  const target = path.join(dir, 'downloaded.bin');
  const done = await call('r2_download_object', { key: 'copied/a.bin', path: target, id: 'dl-1' });
  assert.equal(done.size, 300_000);
  assert.ok(fs.readFileSync(target).equals(Buffer.alloc(300_000, 7)));
  await waitFor(async () => (await events()).some((e) => e.status === 'success'), { what: 'the success event' });
  const seen = await events();
  assert.ok(seen.every((e) => e.id === 'dl-1' && e.key === 'copied/a.bin' && e.path === target), JSON.stringify(seen));
  assert.ok(seen.some((e) => e.status.downloading?.totalBytes === 300_000), JSON.stringify(seen));
  assert.deepEqual(fs.readdirSync(dir).sort(), ['downloaded.bin', 'source.bin']);

  const removed = await call('r2_delete_objects', { keys: ['copied/a.bin', 'top.bin'] });
  assert.deepEqual({ deleted: removed.deleted.sort(), errors: removed.errors }, { deleted: ['copied/a.bin', 'top.bin'], errors: [] });
  const after = await call('r2_list_objects', { prefix: '', delimiter: '/' });
  assert.deepEqual([after.folders, after.objects], [['photos/'], []]);
  const missing = await invoke(app.page, 'r2_head_object', { ...bucket(), key: 'top.bin' });
  assert.deepEqual({ ok: missing.ok, error: missing.error }, { ok: false, error: 'the object does not exist' });
});
