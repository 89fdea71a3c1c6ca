// Add Bucket's Import… in the real program, on an rclone.conf in a test
// home: the R2 remote is offered, given a bucket name and stored with its
// keys (the secret sealed on disk); a remote of another kind is listed with
// the reason it cannot be imported. RCLONE_CONFIG naming a FIFO and an AWS
// credentials file over the limit are refused with a text each while the
// window keeps answering.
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

test('a FIFO and a file over the limit are not read: Import… says so for each, and the window keeps answering', { timeout: 120_000 }, async () => {
  const otherHome = makeHome();
  const fifo = path.join(otherHome, 'rclone.fifo');
  execFileSync('mkfifo', [fifo]);
  const large = path.join(otherHome, 'credentials');
  fs.writeFileSync(large, `[default]\naws_access_key_id = AKIA\n${'#'.repeat(2 * 1024 * 1024)}\n`);
  const other = await launchSkiff({ home: otherHome, env: { RCLONE_CONFIG: fifo, AWS_SHARED_CREDENTIALS_FILE: large } });
  try {
    const { page } = other;
    await page.waitForSelector('.frame:not(.unsettled)');
    await page.click('.nav-entry[data-route="/setting"]');
    await page.click('.buckets-add');
    await page.click('.bucket-import');
    // The page is answered while the files are read: a frozen window would never answer this.
    assert.equal(await page.evaluate(() => document.querySelectorAll('.bucket-import-view').length), 1);
    const notRead = () => page.$$eval('.import-not-read', (els) => els.map((el) => el.textContent));
    const expected = {
      en: [
        `${fifo} was not read: it is not a regular file (a pipe, a socket or a device).`,
        `${large} was not read: it is larger than 1 MiB, more than a configuration file holds.`,
      ],
      zh: [`未读取 ${fifo}：它不是普通文件（而是管道、套接字或设备）。`, `未读取 ${large}：它大于 1 MiB，超出配置文件应有的大小。`],
    };
    for (const [locale, texts] of Object.entries(expected)) {
      await page.evaluate((locale) => window.__SKIFF_APP__.appState.updateSettings({ locale }), locale);
      await waitFor(async () => JSON.stringify(await notRead()) === JSON.stringify(texts), { what: `the ${locale} refusals`, timeoutMs: 20_000 });
      assert.equal(await page.$('.import-nothing'), null, 'a file not read is not "nothing found"');
    }
  } finally {
    await other.close();
    fs.rmSync(otherHome, { recursive: true, force: true });
  }
});
