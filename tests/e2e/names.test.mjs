// Name templates in the real program, against moto: a template typed in
// Settings (refused while a placeholder is unknown) names a dropped folder's
// files by date and content hash, the hashes coming from the engine's hash_file.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { onMotoBucketForFile, invoke, waitFor, ensureArtifactsDir } from './harness.mjs';

const setup = onMotoBucketForFile('names');
const page = () => setup.app.page;
const state = (fn, ...args) => page().evaluate(fn, ...args);
const stored = async () => ((await setup.moto.aws(['s3api', 'list-objects-v2', '--bucket', setup.moto.bucket]))?.Contents ?? []).map((o) => o.Key).sort();
const md5 = (bytes) => crypto.createHash('md5').update(bytes).digest('hex');

test('hash_file answers what md5sum and sha256sum say, and the upload texts for what it cannot read', async () => {
  const file = path.join(setup.scratch, 'five.bin');
  const bytes = crypto.randomBytes(5 * 1024 * 1024 + 1);
  fs.writeFileSync(file, bytes);
  assert.deepEqual(await invoke(page(), 'hash_file', { path: file, algorithm: 'md5' }), { ok: true, value: md5(bytes) });
  assert.deepEqual(await invoke(page(), 'hash_file', { path: file, algorithm: 'sha256' }),
    { ok: true, value: crypto.createHash('sha256').update(bytes).digest('hex') });
  assert.deepEqual(await invoke(page(), 'hash_file', { path: path.join(setup.scratch, 'gone'), algorithm: 'md5' }),
    { ok: false, error: 'No such file or directory (os error 2)', errorType: 'string' });
});

test('a template with {year}/{md5:8} names the files of a dropped folder on moto', async () => {
  const folder = path.join(setup.scratch, 'shots');
  fs.mkdirSync(path.join(folder, 'sub'), { recursive: true });
  const files = { 'a.png': crypto.randomBytes(3000), 'sub/notes': Buffer.from('no extension here') };
  for (const [name, bytes] of Object.entries(files)) fs.writeFileSync(path.join(folder, name), bytes);

  await page().click('.nav-entry[data-route="/setting"]');
  await page().waitForSelector('#name-template');
  await page().click('#name-template', { clickCount: 3 });
  await page().keyboard.type('{year}/{dir}{md5:99}.{ext}');
  await page().keyboard.press('Tab');
  await page().waitForSelector('.names-error');
  assert.equal(await page().$eval('.names-error', (el) => el.textContent), '{md5:99} is not a placeholder of the list below');
  assert.equal(await state(() => window.__SKIFF_APP__.appState.appSetting.value.nameTemplate), '{dir}{name}.{ext}');
  await page().click('#name-template', { clickCount: 3 });
  await page().keyboard.type('{year}/{dir}{md5:8}.{ext}');
  await page().keyboard.press('Tab');
  await waitFor(() => state(() => window.__SKIFF_APP__.appState.appSetting.value.nameTemplate === '{year}/{dir}{md5:8}.{ext}'),
    { what: 'the template stored' });
  const year = String(new Date().getFullYear());
  assert.match(await page().$eval('.names-example', (el) => el.textContent), new RegExp(`^${year}/holiday/[0-9a-f]{8}\\.jpg$`));
  await page().screenshot({ path: path.join(ensureArtifactsDir(), 'names-settings.png') });

  await page().click('.nav-entry[data-route="/"]');
  await page().waitForSelector('#upload-bucket');
  await state((p) => window.__SKIFF_APP__.appState.setDroppedPaths([p]), folder);
  const expected = [`${year}/shots/${md5(files['a.png']).slice(0, 8)}.png`, `${year}/shots/sub/${md5(files['sub/notes']).slice(0, 8)}`].sort();
  await waitFor(async () => (await state(() => window.__SKIFF_APP__.appState.files.value.length)) === 2, { what: 'two queued files' });
  const keys = await page().$$eval('.queue-row .name-field', (els) => els.map((el) => el.value));
  assert.deepEqual(keys.sort(), expected);
  await page().click('.queue-toolbar .button.primary');
  await waitFor(async () => (await stored()).length === 2, { what: 'two objects on moto' });
  assert.deepEqual(await stored(), expected);
});

test('a file whose name is not UTF-8 is listed, read and uploaded from its own bytes, under its readable key', async () => {
  const folder = path.join(setup.scratch, 'latin');
  fs.mkdirSync(folder);
  const bytes = crypto.randomBytes(4000);
  // "café 100%.bin" in Latin-1: the é is the byte 0xE9, which is not UTF-8.
  const name = Buffer.concat([Buffer.from('caf'), Buffer.from([0xe9]), Buffer.from(' 100%.bin')]);
  fs.writeFileSync(Buffer.concat([Buffer.from(`${folder}/`), name]), bytes);
  fs.writeFileSync(path.join(folder, 'plain.txt'), 'plain');
  await state(() => window.__SKIFF_APP__.appState.updateSettings({ nameTemplate: '{dir}{name}.{ext}' }));

  const listed = await invoke(page(), 'get_file_details', { path: folder, reportSkipped: true });
  assert.equal(listed.ok, true, JSON.stringify(listed));
  const byName = Object.fromEntries(listed.value.files.map((f) => [f.relativePath, f.path]));
  assert.deepEqual(Object.keys(byName).sort(), ['/latin/caf\uFFFD 100%.bin', '/latin/plain.txt']);
  assert.deepEqual(listed.value.skipped, []);
  // An ordinary path is as it was; the other is escaped behind a NUL, and the engine reads it back.
  assert.equal(byName['/latin/plain.txt'], path.join(folder, 'plain.txt'));
  const wire = byName['/latin/caf\uFFFD 100%.bin'];
  assert.equal(wire, `\u0000${folder}/caf%E9 100%25.bin`);
  assert.deepEqual(await invoke(page(), 'hash_file', { path: wire, algorithm: 'md5' }), { ok: true, value: md5(bytes) });

  await page().click('.nav-entry[data-route="/"]');
  await page().waitForSelector('#upload-bucket');
  await state((p) => window.__SKIFF_APP__.appState.setDroppedPaths([p]), folder);
  await waitFor(async () => (await state(() => window.__SKIFF_APP__.appState.files.value.length)) === 2, { what: 'two queued files' });
  const keys = await state(() => window.__SKIFF_APP__.appState.files.value.map((f) => f.remoteFilename));
  assert.deepEqual(keys.sort(), ['latin/caf\uFFFD 100%.bin', 'latin/plain.txt']);
  await page().waitForSelector('.queue-row');
  await page().click('.queue-toolbar .button.primary');
  await waitFor(async () => (await stored()).includes('latin/caf\uFFFD 100%.bin') && (await stored()).includes('latin/plain.txt'),
    { what: 'both objects on moto' });
  const out = path.join(setup.scratch, 'fetched.bin');
  await setup.moto.aws(['s3api', 'get-object', '--bucket', setup.moto.bucket, '--key', 'latin/caf\uFFFD 100%.bin', out]);
  assert.ok(fs.readFileSync(out).equals(bytes), 'the object holds the file\'s bytes');
});
