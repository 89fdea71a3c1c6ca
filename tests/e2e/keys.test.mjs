// Object keys checked in the queue of the real program, against moto: keys the
// service would refuse stop the Upload button with the rows named, rows that
// share a key are marked and sent only when the user says so, and warnings and
// row paths of their own show on their rows.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { startMoto, launchOnMotoBucket, waitFor, ensureArtifactsDir } from './harness.mjs';

let moto;
let app;
const page = () => app.page;
const state = (fn, ...args) => page().evaluate(fn, ...args);
const shot = (name) => page().screenshot({ path: path.join(ensureArtifactsDir(), `keys-${name}.png`) });
const text = (id, name, prefix = '') => ({
  id, type: 'text', source: { fileContent: `content ${id}` }, remoteFilename: name, remoteFilenamePrefix: prefix,
});
const rowClasses = () => page().$$eval('.queue-row', (els) => els.map((el) => el.className.replace('queue-row', '').trim()));
const flags = () => page().$$eval('.queue-row', (els) => els.map((el) => el.querySelector('.key-flag')?.getAttribute('aria-label') ?? ''));
const stored = async () => ((await moto.aws(['s3api', 'list-objects-v2', '--bucket', moto.bucket]))?.Contents ?? []).map((o) => o.Key).sort();

async function watchAlerts() {
  await state(() => {
    const { alertMessage } = window.__SKIFF_APP__.appState;
    window.__keyAlerts = [];
    window.__stopKeyAlerts?.();
    window.__stopKeyAlerts = alertMessage.subscribe((t) => t && window.__keyAlerts.push(t));
  });
}

before(async () => {
  moto = await startMoto();
  app = await launchOnMotoBucket(moto);
});

after(async () => {
  await app?.close();
  await moto?.stop();
});

test('refused keys stop Upload; shared keys ask first; warnings and own paths show on their rows', async () => {
  await state((files) => { window.__SKIFF_APP__.appState.files.value = files; }, [
    text('a', 'b.txt', 'dir'),
    text('b', 'dir/b.txt'),
    text('c', ''),
    text('d', '/lead//./x.txt'),
    text('e', 'z'.repeat(1100)),
  ]);
  await page().waitForSelector('.queue-row');
  assert.deepEqual(await rowClasses(), ['key-duplicate', 'key-duplicate', 'key-refused', 'key-warning', 'key-refused']);
  assert.deepEqual(await flags(), [
    'Another row has the same key: the later upload would replace the earlier',
    'Another row has the same key: the later upload would replace the earlier',
    'The key is empty',
    'The key starts with "/"\nThe key holds "//"\nThe key holds a "." or ".." folder, which browsers drop from links',
    'The key is longer than 1,024 bytes',
  ]);
  // The first row's path is its own: the global path (empty) does not apply there.
  assert.deepEqual(await page().$$eval('.prefix-field', (els) => els.map((el) => el.classList.contains('own-path'))),
    [true, false, false, false, false]);
  await shot('queue');

  await watchAlerts();
  await page().click('.queue-toolbar .button.primary');
  await waitFor(async () => (await state(() => window.__keyAlerts)).length > 0, { what: 'the refusal' });
  assert.deepEqual(await state(() => window.__keyAlerts),
    ['Rows 3, 5: a key can be neither empty nor over 1,024 bytes']);
  assert.equal(await state(() => location.hash), '#/');

  // Fixed by typing on the rows; the marks follow.
  const names = await page().$$('.name-field');
  await names[2].type('c.txt');
  await names[4].click({ clickCount: 3 });
  await names[4].type('e.txt');
  assert.deepEqual(await rowClasses(), ['key-duplicate', 'key-duplicate', '', 'key-warning', '']);

  // Rows sharing a key: the question, "Cancel" keeps the queue, "Upload anyway" sends it.
  await page().click('.queue-toolbar .button.primary');
  await page().waitForSelector('.confirm-dialog');
  assert.equal(await page().$eval('#confirm-text', (el) => el.textContent),
    'Rows 1, 2 share their key with another row, so the later upload would replace the earlier. Upload anyway?');
  await shot('question');
  await page().click('.confirm-no');
  await waitFor(async () => (await page().$('.confirm-dialog')) === null, { what: 'the question to close' });
  assert.equal(await state(() => window.__SKIFF_APP__.appState.files.value.length), 5);
  await page().click('.queue-toolbar .button.primary');
  await page().waitForSelector('.confirm-yes');
  await page().click('.confirm-yes');
  await waitFor(() => state(() => location.hash === '#/transfer'), { what: 'the Transfer screen' });
  await waitFor(async () => (await stored()).length === 4, { what: 'four objects on moto' });
  assert.deepEqual(await stored(), ['/lead//./x.txt', 'c.txt', 'dir/b.txt', 'e.txt']);
});

test('a name cleared under a path is refused, in English and Chinese, and nothing reaches the bucket', async () => {
  const before = await stored();
  await page().click('.nav-entry[data-route="/"]');
  await page().waitForSelector('#upload-bucket');
  await state((files) => { window.__SKIFF_APP__.appState.files.value = files; }, [
    text('f1', 'a.txt', 'uploads/2027'),
    text('f2', 'b.txt', 'uploads/2027'),
  ]);
  await page().waitForSelector('.queue-row');
  // Cleared as a user does: everything selected, then deleted.
  const [first] = await page().$$('.name-field');
  await first.click({ clickCount: 3 });
  await page().keyboard.press('Backspace');
  await page().waitForSelector('.queue-row.key-refused');
  assert.deepEqual(await rowClasses(), ['key-refused', '']);
  assert.deepEqual(await flags(), ['The key ends with "/", which would make a folder, not a file: give the row a name', '']);
  await shot('folder-key');

  for (const [locale, alert] of [
    ['en', 'Rows 1: a key cannot end in "/" (a folder)'],
    ['zh', '第 1 行：键不能以 "/" 结尾（那是文件夹）'],
  ]) {
    await state((locale) => window.__SKIFF_APP__.appState.updateSettings({ locale }), locale);
    await watchAlerts();
    // The banner of an earlier refusal may still be up when the watch starts.
    const shown = (await state(() => window.__keyAlerts)).length;
    await page().click('.queue-toolbar .button.primary');
    await waitFor(async () => (await state(() => window.__keyAlerts)).length > shown, { what: `the refusal (${locale})` });
    assert.deepEqual((await state(() => window.__keyAlerts)).slice(shown), [alert]);
    assert.equal(await state(() => location.hash), '#/');
    // The banner shows the whole text at the window's default size.
    await page().waitForSelector('.alert.shown');
    assert.equal(await page().$eval('.alert', (el) => el.scrollWidth <= el.clientWidth), true, `the ${locale} banner is cut off`);
  }
  assert.equal(await page().$eval('.queue-row .key-flag', (el) => el.getAttribute('aria-label')),
    '键以 "/" 结尾，这会成为文件夹而不是文件：请为此行填写名称');
  await shot('folder-key-zh');
  await state(() => window.__SKIFF_APP__.appState.updateSettings({ locale: 'en' }));

  // Named again, the row goes with the other.
  await first.type('c.txt');
  await page().waitForFunction(() => document.querySelectorAll('.queue-row.key-refused').length === 0);
  await page().click('.queue-toolbar .button.primary');
  await waitFor(() => state(() => location.hash === '#/transfer'), { what: 'the Transfer screen' });
  await waitFor(async () => (await stored()).length === before.length + 2, { what: 'two more objects on moto' });
  assert.deepEqual((await stored()).filter((key) => !before.includes(key)), ['uploads/2027/b.txt', 'uploads/2027/c.txt']);
});
