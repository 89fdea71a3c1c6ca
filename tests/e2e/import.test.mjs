// Add Bucket's Import… in the real program, on an rclone.conf in a test
// home: the R2 remote is offered, given a bucket name and stored with its
// keys (the secret sealed on disk); a remote of another kind is listed with
// the reason it cannot be imported.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { launchSkiff, makeHome, waitFor } from './harness.mjs';

const ACCOUNT = '0123456789abcdef0123456789abcdef';
const SECRET = 'imported-secret-0f9e8d7c6b5a';
const RCLONE_CONF = `[work.r2]
type = s3
provider = Cloudflare
access_key_id = imported-access-key
secret_access_key = ${SECRET}
endpoint = https://${ACCOUNT}.r2.cloudflarestorage.com

[photos]
type = drive
scope = drive
`;

let home;
let app;

before(async () => {
  home = makeHome();
  fs.mkdirSync(path.join(home, '.config', 'rclone'), { recursive: true });
  fs.writeFileSync(path.join(home, '.config', 'rclone', 'rclone.conf'), RCLONE_CONF);
  app = await launchSkiff({ home });
  await app.page.waitForSelector('.frame:not(.unsettled)');
});

after(async () => {
  await app?.close();
  fs.rmSync(home, { recursive: true, force: true });
});

test("Import… stores the rclone remote the user picks, under the bucket name typed, and says why the other cannot go", async () => {
  const { page } = app;
  await page.click('.nav-entry[data-route="/setting"]');
  await page.click('.buckets-add');
  await page.click('.bucket-import');
  const entry = '.import-entry[data-entry="rclone:work.r2"]';
  await page.waitForSelector(entry);
  const refused = await page.$eval('.import-refused[data-entry="rclone:photos"]', (el) => el.textContent);
  assert.match(refused, /not an S3 remote \(type = drive\)/);
  await page.click(`${entry} input[type="checkbox"]`);
  await page.click('.import-run');
  // No bucket name yet: nothing is stored, the dialog says what is missing.
  await page.waitForSelector('.bucket-import-view [role="alert"]');
  await page.type(`${entry} .import-bucket`, 'photos-2026');
  await page.click('.import-run');
  const records = await waitFor(
    () => page.evaluate(() => window.__SKIFF_APP__.db.buckets.list()).then((list) => list.length > 0 && list),
    { what: 'the imported bucket' },
  );
  assert.equal(records.length, 1);
  assert.deepEqual(
    (({ bucketName, accountId, accessKey, secretKey, provider }) => ({ bucketName, accountId, accessKey, secretKey, provider }))(records[0]),
    { bucketName: 'photos-2026', accountId: ACCOUNT, accessKey: 'imported-access-key', secretKey: SECRET, provider: undefined },
  );
  await page.waitForSelector('.bucket-import-view', { hidden: true });
  const stored = execFileSync('sqlite3', [path.join(home, '.local', 'share', 'Skiff', 'AppDatabase.sqlite'), 'SELECT record FROM buckets'], { encoding: 'utf8' });
  assert.ok(!stored.includes(SECRET), 'the secret key is sealed on disk');
});
