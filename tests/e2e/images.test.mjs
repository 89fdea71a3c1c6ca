// Pictures prepared before upload, in the real program against moto: a photo
// with GPS EXIF arrives without any metadata and with its compressed picture
// byte for byte, the original untouched; scaled and converted pictures arrive
// as WebP of the set size under a ".webp" key; the Transfer rows show the
// saving, and the prepared copies are gone once the uploads end.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { startMoto, launchOnMotoBucket, waitFor, ensureArtifactsDir } from './harness.mjs';

const execFileP = promisify(execFile);

let moto;
let app;
let scratch;
const page = () => app.page;
const state = (fn, ...args) => page().evaluate(fn, ...args);
const shot = (name) => page().screenshot({ path: path.join(ensureArtifactsDir(), `images-${name}.png`) });
const sha256 = (file) => crypto.createHash('sha256').update(fs.readFileSync(file)).digest('hex');

/** What `exiv2` reads in a file: its metadata lines (-pa) or its summary (-ps); it exits non-zero when there is none. */
async function exiv2(option, file) {
  try {
    return (await execFileP('exiv2', [option, file])).stdout;
  } catch (e) {
    return e.stdout ?? '';
  }
}

/** A picture drawn in the page's canvas, with detail everywhere, as Base64 of `type`. */
function drawPicture(width, height, type) {
  return state(
    ({ width, height, type }) => {
      const canvas = document.createElement('canvas');
      canvas.width = width;
      canvas.height = height;
      const g = canvas.getContext('2d');
      for (let y = 0; y < height; y += 4)
        for (let x = 0; x < width; x += 4) {
          g.fillStyle = `rgb(${(x * 7 + y * 3) % 256},${(x * x + y) % 256},${((x ^ y) * 11) % 256})`;
          g.fillRect(x, y, 4, 4);
        }
      return canvas.toDataURL(type, 0.92).split(',')[1];
    },
    { width, height, type },
  );
}

async function download(key) {
  const file = path.join(scratch, `down-${key.replace(/\W/g, '_')}`);
  await moto.aws(['s3api', 'get-object', '--bucket', moto.bucket, '--key', key, file]);
  return file;
}

const scanData = (jpeg) => jpeg.subarray(jpeg.indexOf(Buffer.from([0xff, 0xda])));

function workFiles() {
  const found = [];
  const walk = (dir) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(full);
      // Each running Skiff has its folder under images, with its lock file beside it.
      else if (full.split(path.sep).includes('images') && !entry.name.endsWith('.lock')) found.push(full);
    }
  };
  walk(path.join(app.home, '.cache'));
  return found;
}

async function upload(files, settings) {
  await page().click('.nav-entry[data-route="/"]');
  await page().waitForSelector('#upload-bucket');
  await state((settings) => window.__SKIFF_APP__.appState.updateSettings(settings), settings);
  await state((files) => { window.__SKIFF_APP__.appState.files.value = files; }, files);
  await page().waitForSelector('.queue-row');
  await page().click('.queue-toolbar .button.primary');
  await waitFor(() => state(() => location.hash === '#/transfer'), { what: 'the Transfer screen', timeoutMs: 30_000 });
  for (const { id } of files)
    await page().waitForSelector(`.transfer-row[data-file-id="${id}"][data-kind="success"]`, { timeout: 60_000 });
}

const fileItem = (id, filePath, remoteFilename) => ({
  id, type: 'file', source: { filePath }, remoteFilename, remoteFilenamePrefix: 'pics',
});

before(async () => {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'skiff-images-e2e-'));
  moto = await startMoto();
  app = await launchOnMotoBucket(moto);
});

after(async () => {
  await app?.close();
  await moto?.stop();
  if (scratch) fs.rmSync(scratch, { recursive: true, force: true });
});

test('the Images settings start off and are stored as set', async () => {
  await page().click('.nav-entry[data-route="/setting"]');
  await page().waitForSelector('.images-panel');
  const checked = () => page().$$eval('.images-panel input[type="checkbox"]', (els) => els.map((el) => el.checked));
  assert.deepEqual(await checked(), [false, false, false]);
  assert.equal(await page().$eval('#image-max-width', (el) => el.disabled), true);
  await page().click('#image-strip-metadata');
  await page().click('#image-convert-webp');
  const quality = await page().$('#image-webp-quality');
  await quality.click({ clickCount: 3 });
  await quality.type('35');
  await shot('settings');
  assert.deepEqual(await checked(), [true, false, true]);
  const stored = await waitFor(async () => {
    const record = await state(() => window.__SKIFF_APP__.db.settings.get());
    return record?.imageWebpQuality === 35 && record;
  }, { what: 'the settings record' });
  assert.equal(stored.imageStripMetadata, true);
  assert.equal(stored.imageConvertWebp, true);
  assert.equal(stored.imageScaleDown, false);
  // Back to all off for the uploads below, which set their own.
  await state(() => window.__SKIFF_APP__.appState.updateSettings({ imageStripMetadata: false, imageConvertWebp: false }));
});

test('a photo with GPS EXIF arrives without metadata, its picture unchanged, the original untouched', async () => {
  const photo = path.join(scratch, 'beach.jpg');
  fs.writeFileSync(photo, Buffer.from(await drawPicture(320, 240, 'image/jpeg'), 'base64'));
  await execFileP('exiv2', [
    '-M', 'set Exif.Image.Model Model 7',
    '-M', 'set Exif.GPSInfo.GPSLatitudeRef N',
    '-M', 'set Exif.GPSInfo.GPSLatitude 47/1 22/1 1234/100',
    '-M', 'set Xmp.dc.creator Someone',
    photo,
  ]);
  assert.match(await exiv2('-pa', photo), /GPSLatitude/);
  const before = sha256(photo);

  await upload([fileItem('strip1', photo, 'beach.jpg')], { imageStripMetadata: true });
  const stored = await download('pics/beach.jpg');
  assert.equal((await exiv2('-pa', stored)).trim(), '');
  assert.ok(scanData(fs.readFileSync(stored)).equals(scanData(fs.readFileSync(photo))), 'the scan data is the same');
  assert.equal(sha256(photo), before);
  const head = await moto.aws(['s3api', 'head-object', '--bucket', moto.bucket, '--key', 'pics/beach.jpg']);
  assert.equal(head.ContentType, 'image/jpeg');
  assert.equal(head.ContentLength, fs.statSync(stored).size);
  assert.ok(head.ContentLength < fs.statSync(photo).size);
  assert.match(await page().$eval('.transfer-row[data-file-id="strip1"] .transfer-saved', (el) => el.textContent), /saved \d+(\.\d)? K?B$/);
  await waitFor(() => workFiles().length === 0, { what: 'the prepared copy to go' });
});

test('scaled and converted pictures, a file and a pasted one, arrive as WebP of the set size', async () => {
  const wide = path.join(scratch, 'wide.png');
  fs.writeFileSync(wide, Buffer.from(await drawPicture(400, 200, 'image/png'), 'base64'));
  const pasted = await drawPicture(300, 600, 'image/png');
  const notes = path.join(scratch, 'notes.txt');
  fs.writeFileSync(notes, 'plain words');
  await upload(
    [
      fileItem('wide', wide, 'wide.png'),
      { id: 'pasted', type: 'image', source: { fileContent: `data:image/png;base64,${pasted}` }, remoteFilename: 'clip.png', remoteFilenamePrefix: '' },
      fileItem('notes', notes, 'notes.txt'),
    ],
    { imageStripMetadata: false, imageScaleDown: true, imageMaxWidth: 100, imageMaxHeight: 100, imageConvertWebp: true, imageWebpQuality: 60 },
  );
  await shot('transfer');
  const listed = ((await moto.aws(['s3api', 'list-objects-v2', '--bucket', moto.bucket]))?.Contents ?? []).map((o) => o.Key).sort();
  assert.deepEqual(listed, ['clip.webp', 'pics/beach.jpg', 'pics/notes.txt', 'pics/wide.webp']);
  for (const [key, size] of [['pics/wide.webp', '100 x 50'], ['clip.webp', '50 x 100']]) {
    const head = await moto.aws(['s3api', 'head-object', '--bucket', moto.bucket, '--key', key]);
    assert.equal(head.ContentType, 'image/webp', key);
    const stored = fs.readFileSync(await download(key));
    assert.equal(stored.subarray(0, 4).toString(), 'RIFF');
    assert.equal(stored.subarray(8, 12).toString(), 'WEBP');
    assert.match(await exiv2('-ps', await download(key)), new RegExp(`Image size\\s*:\\s*${size}`), key);
  }
  assert.equal(fs.readFileSync(await download('pics/notes.txt'), 'utf8'), 'plain words');
  const saved = await page().$eval('.transfer-row[data-file-id="wide"] .transfer-saved', (el) => el.textContent);
  assert.match(saved, /saved \d+\.\d KB/);
  assert.equal(await page().$('.transfer-row[data-file-id="notes"] .transfer-saved'), null);
  await waitFor(() => workFiles().length === 0, { what: 'the prepared copies to go' });
});
