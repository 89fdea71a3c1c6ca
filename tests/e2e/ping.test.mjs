// r2_ping through the real bridge against moto with authentication: null for
// a reachable bucket, otherwise the S3 client's text for the kind of failure.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startMoto, launchSkiff, invoke } from './harness.mjs';

let moto;
let app;
before(async () => {
  moto = await startMoto({ auth: true });
  app = await launchSkiff({ env: { AWS_ENDPOINT_URL_S3: moto.endpoint } });
});
after(async () => {
  await app?.close();
  await moto?.stop();
});

const args = (over = {}) => ({
  bucketName: moto.bucket, accountId: '0123abcd', accessKey: moto.accessKey, secretKey: moto.secretKey, ...over,
});

test('answers null or the text of the failure', async () => {
  const cases = [
    ['the right keys and bucket', args(), null],
    ['a whole bucket record', args({ id: 'b1', type: 'r2', customDomain: 'https://cdn.example.com', s3Api: 'x' }), null],
    ['a wrong secret', args({ secretKey: `${moto.secretKey}x` }), 'service error'],
    ['a bucket that does not exist', args({ bucketName: 'skiff-no-such-bucket' }), 'service error'],
    ['an empty bucket name', args({ bucketName: '' }), 'failed to construct request'],
    ['an empty account ID', args({ accountId: '' }), 'failed to construct request'],
    ['an account ID naming another host', args({ accountId: 'evil.example/x?' }), 'failed to construct request'],
  ];
  for (const [label, callArgs, expected] of cases) {
    const res = await invoke(app.page, 'r2_ping', callArgs);
    if (expected === null) {
      assert.deepEqual(res, { ok: true, value: null }, label);
    } else {
      assert.deepEqual({ ok: res.ok, error: res.error }, { ok: false, error: expected }, label);
    }
  }
});

test('several checks at once each get their own answer', async () => {
  const results = await Promise.all([
    invoke(app.page, 'r2_ping', args()),
    invoke(app.page, 'r2_ping', args({ secretKey: 'wrong' })),
    invoke(app.page, 'r2_ping', args()),
  ]);
  assert.deepEqual(results.map((r) => (r.ok ? r.value : r.error)), [null, 'service error', null]);
});

test('with the service gone the answer is "dispatch failure" and the program goes on', async () => {
  await moto.stop();
  const res = await invoke(app.page, 'r2_ping', args());
  assert.deepEqual({ ok: res.ok, error: res.error }, { ok: false, error: 'dispatch failure' });
  assert.ok(app.alive(), app.diag());
  const again = await invoke(app.page, 'get_file_details', {});
  assert.match(again.error, /get_file_details/);
});
