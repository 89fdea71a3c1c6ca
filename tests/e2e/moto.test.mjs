// The upload tests lean on moto refusing bad credentials; if it ever stopped
// doing so, a "wrong key is rejected" test would pass for the wrong reason.
import { test, after, before } from 'node:test';
import assert from 'node:assert/strict';
import { startMoto } from './harness.mjs';

let moto;
before(async () => { moto = await startMoto({ auth: true }); });
after(async () => { await moto?.stop(); });

test('moto accepts the issued keys', async () => {
  assert.ok(moto.bucket.length >= 3);
  const res = await moto.aws(['s3api', 'head-bucket', '--bucket', moto.bucket]);
  assert.equal(res?.BucketRegion ?? 'us-east-1', 'us-east-1');
});

for (const [label, creds] of [
  ['a wrong secret', () => ({ secretKey: `${moto.secretKey}x` })],
  ['an unknown access key', () => ({ accessKey: 'AKIAUNKNOWNKEY000000' })],
]) {
  test(`moto refuses ${label} with 403`, async () => {
    await assert.rejects(moto.aws(['s3api', 'head-bucket', '--bucket', moto.bucket], creds()),
      (e) => /\b403\b|Forbidden/.test(e.message));
  });
}
