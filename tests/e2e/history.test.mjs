// The Transfer screen's history tools with the real executable and moto: a
// failed item sent again with Retry once its file exists (the object
// arrives), the Failed tab, a key search over 45 records, and Clear finished
// history (the database file shrinks).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { onMotoBucketForFile, invoke, waitFor } from './harness.mjs';

const setup = onMotoBucketForFile('history');
const page = () => setup.app.page;
const state = (fn, ...args) => page().evaluate(fn, ...args);
const rows = () => page().$$eval('.transfer-row', (els) => els.map((el) => ({
  id: el.dataset.fileId,
  kind: el.dataset.kind,
  title: el.querySelector('.transfer-row-title').textContent,
  retry: el.querySelector('.transfer-retry') !== null,
})));
const summary = () => page().$eval('.transfer-summary', (el) => el.textContent).catch(() => null);
const historyCount = () => state(() => window.__SKIFF_APP__.db.history.count());
const databaseFile = () => path.join(setup.app.home, '.local', 'share', 'Skiff', 'AppDatabase.sqlite');

test('a failed item is sent again with Retry once its file exists, and its object arrives', async () => {
  const file = path.join(setup.scratch, 'late.txt');
  await state((filePath) => {
    window.__SKIFF_APP__.appState.files.value = [
      { id: 'late', type: 'file', source: { filePath }, remoteFilename: 'late.txt', remoteFilenamePrefix: 'retry' },
    ];
  }, file);
  await page().waitForSelector('.queue-toolbar .button.primary');
  await page().click('.queue-toolbar .button.primary');
  await waitFor(async () => (await rows()).some((row) => row.id === 'late' && row.kind === 'error' && row.retry),
    { timeoutMs: 30_000, what: 'the failed row with Retry' });

  // Failed items are on "Failed", not on "Completed".
  await page().click('.transfer-tab[data-tab="completed"]');
  await page().waitForSelector('.transfer-nothing');
  await page().click('.transfer-tab[data-tab="failed"]');
  await waitFor(async () => (await rows()).map((row) => row.id).join() === 'late', { what: 'the Failed tab' });

  fs.writeFileSync(file, 'arrived after all');
  await page().click('.transfer-row[data-file-id="late"] .transfer-retry');
  await page().click('.transfer-tab[data-tab="completed"]');
  await waitFor(async () => (await rows()).some((row) => row.id === 'late' && row.kind === 'success'),
    { timeoutMs: 30_000, what: 'the retried item succeeded' });
  const head = await setup.moto.aws(['s3api', 'head-object', '--bucket', setup.moto.bucket, '--key', 'retry/late.txt']);
  assert.equal(head.ContentLength, 'arrived after all'.length);
  // One record for the item, now a success.
  assert.equal(await historyCount(), 1);
  await page().click('.transfer-tab[data-tab="failed"]');
  await page().waitForSelector('.transfer-nothing');
});

test('search over 45 records finds keys by any-case substring, from one character on', async () => {
  const keys = Array.from({ length: 44 }, (_, i) => (i % 11 === 0 ? `Photos/IMG_${i}.JPG` : `notes/${i}.txt`));
  const sent = await invoke(page(), 'r2_upload', {
    bucketName: setup.moto.bucket, accountId: 'acct0001', accessKey: setup.moto.accessKey, secretKey: setup.moto.secretKey,
    files: keys.map((key, i) => ({ id: `text-${i}`, type: 'text', source: { fileContent: `text ${i}` }, remoteFilename: key })),
  });
  assert.deepEqual(sent, { ok: true, value: null });
  await page().click('.transfer-tab[data-tab="all"]');
  await waitFor(async () => (await summary()) === 'Total: 45 · Page: 1/3', { timeoutMs: 60_000, what: '45 records listed' });

  const all = [...keys, 'retry/late.txt'];
  for (const query of ['img_', 'PHOTOS/', '1', 'e', 'nothing-like-it']) {
    await page().$eval('.transfer-search', (el) => el.select());
    await page().type('.transfer-search', query);
    const expected = all.filter((key) => key.toLowerCase().includes(query.toLowerCase()));
    await waitFor(async () => {
      if (expected.length === 0) return (await page().$('.transfer-nothing')) !== null;
      const pages = Math.ceil(expected.length / 20);
      return (await summary()) === `Total: ${expected.length} · Page: 1/${pages}`;
    }, { timeoutMs: 30_000, what: `the search for ${query}` });
    const titles = (await rows()).map((row) => row.title);
    assert.equal(titles.length, Math.min(20, expected.length), query);
    for (const title of titles) assert.ok(expected.includes(title), `${title} does not hold ${query}`);
  }
  await page().$eval('.transfer-search', (el) => el.select());
  await page().keyboard.press('Backspace');
  await waitFor(async () => (await summary()) === 'Total: 45 · Page: 1/3', { what: 'every record again' });
});

test('Clear finished history asks, empties the history and shrinks the database file', async () => {
  const sizeBefore = fs.statSync(databaseFile()).size;
  await page().click('.transfer-clear');
  await page().waitForSelector('.confirm-dialog');
  await page().click('.confirm-no');
  assert.equal(await historyCount(), 45);

  // Enough history that its pages outweigh an empty database's.
  const filler = 'x'.repeat(4000);
  await state(async (filler) => {
    const { db } = window.__SKIFF_APP__;
    for (let i = 0; i < 200; i++) {
      await db.history.put({ fileId: `old-${i}`, filename: `old/${i}`, url: '', status: 'success', timestamp: i, note: filler });
    }
  }, filler);
  const filled = fs.statSync(databaseFile()).size + fs.statSync(`${databaseFile()}-wal`).size;
  assert.ok(filled > sizeBefore, `${filled} > ${sizeBefore}`);

  await page().click('.transfer-clear');
  await page().waitForSelector('.confirm-dialog');
  await page().click('.confirm-yes');
  await page().waitForSelector('.transfer-nothing');
  assert.equal(await historyCount(), 0);
  const after = fs.statSync(databaseFile()).size;
  assert.ok(after < 200 * 4000 / 2, `the file still holds ${after} bytes`);
  // The objects stay in the bucket.
  const listed = await setup.moto.aws(['s3api', 'list-objects-v2', '--bucket', setup.moto.bucket]);
  assert.equal(listed.Contents.length, 45);
});
