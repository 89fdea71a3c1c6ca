// A picture deleted after it was queued, with the Images options on: the
// other items of the press arrive on moto, and the one that is gone fails on
// its own row of the Transfer list, saying which path and why in the chosen
// language, with a banner that shows its whole text.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { onMotoBucketForFile, pressUpload, waitFor, ensureArtifactsDir } from './harness.mjs';

// A 2 × 2 PNG, made by hand so its bytes are known.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGP4z8DAwMDAxMDAwMDAAAANHQEDasKb6QAAAABJRU5ErkJggg==',
  'base64',
);

const setup = onMotoBucketForFile('picture-gone');
const page = () => setup.app.page;
const state = (fn, ...args) => page().evaluate(fn, ...args);
const shot = (name) => page().screenshot({ path: path.join(ensureArtifactsDir(), `picture-gone-${name}.png`) });
const fileItem = (id, filePath, remoteFilename) => ({
  id, type: 'file', source: { filePath }, remoteFilename, remoteFilenamePrefix: 'shots',
});
const rowText = (id) => page().$eval(`.transfer-row[data-file-id="${id}"] .transfer-status-text`, (el) => el.textContent);

test('a picture deleted after queueing fails its own row; the others arrive', async () => {
  const kept = path.join(setup.scratch, 'kept.png');
  const gone = path.join(setup.scratch, 'gone.png');
  const notes = path.join(setup.scratch, 'notes.txt');
  fs.writeFileSync(kept, PNG);
  fs.writeFileSync(gone, PNG);
  fs.writeFileSync(notes, 'notes');
  await state(() => {
    const { appState } = window.__SKIFF_APP__;
    appState.updateSettings({ imageStripMetadata: true });
    window.__goneAlerts = [];
    appState.alertMessage.subscribe((text) => text && window.__goneAlerts.push(text));
  });
  await state((files) => { window.__SKIFF_APP__.appState.files.value = files; }, [
    fileItem('kept', kept, 'kept.png'),
    fileItem('gone', gone, 'gone.png'),
    fileItem('notes', notes, 'notes.txt'),
  ]);
  await page().waitForSelector('.queue-row');
  fs.rmSync(gone);
  await pressUpload(page());

  for (const id of ['kept', 'notes'])
    await page().waitForSelector(`.transfer-row[data-file-id="${id}"][data-kind="success"]`, { timeout: 30_000 });
  await page().waitForSelector('.transfer-row[data-file-id="gone"][data-kind="error"]');
  assert.equal(await rowText('gone'), `Upload Failed:No such file: ${gone}`);
  const stored = (await setup.moto.aws(['s3api', 'list-objects-v2', '--bucket', setup.moto.bucket])).Contents.map((o) => o.Key);
  assert.deepEqual(stored.sort(), ['shots/kept.png', 'shots/notes.txt']);

  // The banner names the row's key and why, on a line of its own that the banner wraps rather than cuts.
  assert.deepEqual(await state(() => window.__goneAlerts), [`Not sent, see Transfer (1):\nshots/gone.png: No such file: ${gone}`]);
  await page().waitForSelector('.alert.shown');
  assert.equal(await page().$eval('.alert', (el) => el.classList.contains('lines') && el.scrollWidth <= el.clientWidth), true);
  await shot('transfer-en');

  await state(() => window.__SKIFF_APP__.appState.updateSettings({ locale: 'zh' }));
  await waitFor(async () => (await rowText('gone')) === `上传失败：文件不存在：${gone}`, { what: 'the row in Chinese' });
  await shot('transfer-zh');
  await state(() => window.__SKIFF_APP__.appState.updateSettings({ locale: 'en', imageStripMetadata: false }));
  // Nothing is left in the queue: the row that failed is in the Transfer list, not waiting to go again.
  assert.equal(await state(() => window.__SKIFF_APP__.appState.files.value.length), 0);
});
