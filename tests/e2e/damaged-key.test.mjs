// A master.key that no longer holds a key: Skiff starts, sets it aside, says
// in Settings that the saved secret keys must be entered again, and a secret
// entered again passes the check against an authenticating moto and is saved.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { launchSkiff, makeHome, startMoto, waitFor, ensureArtifactsDir } from './harness.mjs';

const cleanups = [];
after(async () => {
  for (const cleanup of cleanups.reverse()) await cleanup();
});

const LOST = 'Saved secret keys could not be read (the master key was damaged or lost) and must be entered again: '
  + 'edit each bucket marked below, enter its Secret Key, then Check and Save.';

async function launchOn(home, env) {
  const app = await launchSkiff({ home, env });
  cleanups.push(() => app.close());
  await app.page.waitForFunction(() => window.__SKIFF_APP__ !== undefined);
  await app.page.waitForSelector('.frame:not(.unsettled)');
  return app;
}

const storedBucket = (app) => app.page.evaluate(() => window.__SKIFF_APP__.db.buckets.get(1));

test('after master.key is damaged, Settings asks for the secret keys again and one entered again is checked and saved', async () => {
  const moto = await startMoto({ auth: true });
  cleanups.push(() => moto.stop());
  const home = makeHome();
  cleanups.push(() => fs.rmSync(home, { recursive: true, force: true }));
  const env = { AWS_ENDPOINT_URL_S3: moto.endpoint };
  const keyFile = path.join(home, '.local', 'share', 'Skiff', 'master.key');

  const first = await launchOn(home, env);
  await first.page.evaluate((b) => window.__SKIFF_APP__.db.buckets.put(b), {
    type: 'r2', bucketName: moto.bucket, accountId: 'acct0001', accessKey: moto.accessKey, secretKey: moto.secretKey,
    customDomain: '', s3Api: '',
  });
  assert.equal((await storedBucket(first)).secretKey, moto.secretKey);
  assert.equal(fs.statSync(keyFile).size, 32, 'no keychain here: the key is in the file');
  await first.close();

  fs.writeFileSync(keyFile, 'not a key any more');
  const second = await launchOn(home, env);
  await second.page.evaluate(() => window.__SKIFF_APP__.navigate('/setting'));
  await second.page.waitForSelector('.secrets-lost');
  assert.equal(await second.page.$eval('.secrets-lost', (el) => el.textContent), LOST);
  assert.equal(await second.page.$eval('.bucket-row[data-id="1"] .bucket-secret-missing', (el) => el.textContent),
    'Secret Key must be entered again');
  await second.page.screenshot({ path: path.join(ensureArtifactsDir(), 'settings-secrets-lost.png') });
  const lost = await storedBucket(second);
  assert.equal(lost.secretKey, '');
  assert.equal(lost.secretKeyUnreadable, true);
  assert.equal(fs.readFileSync(`${keyFile}.damaged`, 'utf8'), 'not a key any more', 'the damaged file is kept');
  assert.equal(fs.statSync(keyFile).size, 32, 'a new key took its place');

  // Entered again through the dialog: the check passes with the real secret, and Save keeps it.
  await second.page.click('.bucket-row[data-id="1"] .bucket-edit');
  await second.page.waitForSelector('.bucket-dialog input[name="secretKey"]');
  await waitFor(() => second.page.$eval('.bucket-dialog input[name="bucketName"]', (el) => el.value !== ''),
    { what: 'the stored record in the dialog' });
  await second.page.click('.bucket-dialog input[name="secretKey"]');
  await second.page.keyboard.type(moto.secretKey);
  await second.page.click('.bucket-check');
  await second.page.waitForSelector('.bucket-save');
  await second.page.click('.bucket-save');
  await waitFor(async () => (await second.page.$('.secrets-lost')) === null, { what: 'the message to go' });
  assert.equal(await second.page.$('.bucket-secret-missing'), null);
  const fixed = await storedBucket(second);
  assert.equal(fixed.secretKey, moto.secretKey);
  assert.equal('secretKeyUnreadable' in fixed, false);
});
