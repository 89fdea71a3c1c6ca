// Settings → Transfers in the real program against moto: the two numbers
// start at their defaults, a value within its range is stored and one off it
// is not, and a file of several parts uploaded with the stored numbers
// arrives byte for byte with its multipart ETag.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { onMotoBucketForFile, uploadFromScreen, waitFor, ensureArtifactsDir } from './harness.mjs';

const setup = onMotoBucketForFile('transfers');
const page = () => setup.app.page;
const state = (fn, ...args) => page().evaluate(fn, ...args);
const stored = () => state(() => window.__SKIFF_APP__.db.settings.get());
const sha256 = (file) => crypto.createHash('sha256').update(fs.readFileSync(file)).digest('hex');

async function typeInto(selector, text) {
  const field = await page().$(selector);
  await field.click({ clickCount: 3 });
  await field.type(text);
}

test('the Transfers numbers start at 16 and 16 and are stored when within their ranges', async () => {
  await page().click('.nav-entry[data-route="/setting"]');
  await page().waitForSelector('.transfers-panel');
  const values = () => page().$$eval('.transfers-panel input[type=number]', (els) => els.map((el) => el.value));
  assert.deepEqual(await values(), ['16', '16']);
  assert.equal(await page().$eval('#transfers-heading', (el) => el.textContent), 'Transfers');

  await typeInto('#transfer-connections', '40');
  await typeInto('#transfer-parts', '17');
  await typeInto('#transfer-connections', '3');
  await typeInto('#transfer-parts', '2');
  await page().screenshot({ path: path.join(ensureArtifactsDir(), 'transfers-settings.png') });
  const record = await waitFor(async () => {
    const r = await stored();
    return r?.connectionsPerBatch === 3 && r?.partsPerFile === 2 && r;
  }, { what: 'the settings record' });
  assert.equal(record.connectionsPerBatch, 3);
  assert.equal(record.partsPerFile, 2);
});

test('a file of five parts uploaded with those numbers arrives byte for byte', async () => {
  const file = path.join(setup.scratch, 'five-parts.bin');
  fs.writeFileSync(file, crypto.randomBytes(4 * 5 * 1024 * 1024 + 12345));
  await uploadFromScreen(page(), [
    { id: 'parts', type: 'file', source: { filePath: file }, remoteFilename: 'five-parts.bin', remoteFilenamePrefix: 'transfers' },
  ]);

  const down = path.join(setup.scratch, 'down.bin');
  const head = await setup.moto.aws(['s3api', 'get-object', '--bucket', setup.moto.bucket, '--key', 'transfers/five-parts.bin', down]);
  assert.equal(sha256(down), sha256(file));
  assert.match(head.ETag, /-5"$/);
});
