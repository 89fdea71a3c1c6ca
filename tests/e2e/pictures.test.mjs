// Compression, watermark and phone pictures in the real program against moto:
// the Watermark settings show the shell's preview; a pasted screenshot with
// palette reduction on arrives smaller and as a palette PNG, with the saving
// shown; a HEIC made by heif-enc arrives as a JPEG under a ".jpg" key.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { onMotoBucketForFile, uploadFromScreen, waitFor, ensureArtifactsDir } from './harness.mjs';

const execFileP = promisify(execFile);

const setup = onMotoBucketForFile('pictures');
const page = () => setup.app.page;
const state = (fn, ...args) => page().evaluate(fn, ...args);
const shot = (name) => page().screenshot({ path: path.join(ensureArtifactsDir(), `pictures-${name}.png`) });

const download = (key) => setup.download(key);

/** A screenshot drawn in the page's canvas: a title bar, a side bar, lines of text, a button; Base64 PNG. */
function drawScreenshot(width, height) {
  return state(
    ({ width, height }) => {
      const canvas = document.createElement('canvas');
      canvas.width = width;
      canvas.height = height;
      const g = canvas.getContext('2d');
      g.fillStyle = '#f5f5f5';
      g.fillRect(0, 0, width, height);
      g.fillStyle = '#283c5a';
      g.fillRect(0, 0, width, 40);
      g.fillStyle = '#e1e6ee';
      g.fillRect(0, 40, 180, height - 40);
      g.font = '14px sans-serif';
      for (let line = 0; line < 20; line++) {
        g.fillStyle = `rgb(${20 + line * 8},30,50)`;
        g.fillText(`Line ${line}: the quick brown fox jumps over the lazy dog`, 200, 70 + line * 22);
      }
      g.fillStyle = '#3c8cdc';
      g.fillRect(width - 160, height - 60, 140, 40);
      return canvas.toDataURL('image/png').split(',')[1];
    },
    { width, height },
  );
}

const upload = (files, settings) => uploadFromScreen(page(), files, settings);

test('the Watermark settings show the preview the shell draws', async () => {
  await page().click('.nav-entry[data-route="/setting"]');
  await page().waitForSelector('.watermark-panel');
  assert.equal(await page().$('.watermark-preview'), null);
  await page().select('#watermark-kind', 'text');
  await page().type('#watermark-text', '© Skiff');
  await page().select('#watermark-place', 'centre');
  const preview = await page().waitForSelector('.watermark-preview', { timeout: 15_000 });
  await waitFor(() => preview.evaluate((img) => img.complete && img.naturalWidth === 1280), { what: 'the preview picture' });
  assert.match(await preview.evaluate((img) => img.src), /^data:image\/jpeg;base64,/);
  await preview.evaluate((img) => img.scrollIntoView());
  await shot('watermark');
  const stored = await waitFor(async () => {
    const record = await state(() => window.__SKIFF_APP__.db.settings.get());
    return record?.watermarkText === '© Skiff' && record;
  }, { what: 'the settings record' });
  assert.equal(stored.watermarkKind, 'text');
  assert.equal(stored.watermarkPlace, 'centre');
  await page().select('#watermark-kind', 'off');
  await waitFor(async () => (await page().$('.watermark-preview')) === null, { what: 'the preview to go' });
});

test('a pasted screenshot with palette reduction on arrives smaller, as a palette PNG', async () => {
  const screenshot = Buffer.from(await drawScreenshot(800, 520), 'base64');
  await upload(
    [{ id: 'shot', type: 'image', source: { fileContent: `data:image/png;base64,${screenshot.toString('base64')}` }, remoteFilename: 'shot.png', remoteFilenamePrefix: '' }],
    { imageCompress: true, imagePngMode: 'palette', watermarkKind: 'off' },
  );
  await shot('transfer');
  const head = await setup.moto.aws(['s3api', 'head-object', '--bucket', setup.moto.bucket, '--key', 'shot.png']);
  assert.equal(head.ContentType, 'image/png');
  const stored = fs.readFileSync(await download('shot.png'));
  assert.ok(stored.length < screenshot.length * 0.7, `${stored.length} of ${screenshot.length} bytes`);
  assert.equal(stored.subarray(1, 4).toString(), 'PNG');
  assert.equal(stored.readUInt32BE(16), 800);
  assert.equal(stored.readUInt32BE(20), 520);
  assert.equal(stored[25], 3, 'colour type 3: a palette');
  assert.match(await page().$eval('.transfer-row[data-file-id="shot"] .transfer-saved', (el) => el.textContent), /saved \d+\.\d\d KB/);
});

test('a HEIC from a phone arrives as a JPEG under a .jpg key', async () => {
  const png = path.join(setup.scratch, 'source.png');
  fs.writeFileSync(png, Buffer.from(await drawScreenshot(320, 200), 'base64'));
  const heic = path.join(setup.scratch, 'IMG_0001.HEIC');
  await execFileP('heif-enc', ['-q', '80', png, '-o', heic]);
  await upload(
    [{ id: 'phone', type: 'file', source: { filePath: heic }, remoteFilename: 'IMG_0001.HEIC', remoteFilenamePrefix: 'phone' }],
    { imageCompress: false, imageConvertHeif: true, imageHeifFormat: 'jpg' },
  );
  const listed = ((await setup.moto.aws(['s3api', 'list-objects-v2', '--bucket', setup.moto.bucket]))?.Contents ?? []).map((o) => o.Key);
  assert.ok(listed.includes('phone/IMG_0001.jpg'), listed.join(', '));
  const head = await setup.moto.aws(['s3api', 'head-object', '--bucket', setup.moto.bucket, '--key', 'phone/IMG_0001.jpg']);
  assert.equal(head.ContentType, 'image/jpeg');
  const stored = fs.readFileSync(await download('phone/IMG_0001.jpg'));
  assert.equal(stored.subarray(0, 3).toString('hex'), 'ffd8ff');
});
