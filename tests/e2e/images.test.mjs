// Pictures prepared before upload, in the real program against moto: a photo
// with GPS EXIF arrives without any metadata and with its compressed picture
// byte for byte, the original untouched; scaled and converted pictures arrive
// as WebP of the set size under a ".webp" key; the Transfer rows show the
// saving, and the prepared copies are gone once the uploads end. A PNG whose
// text chunk claims 2 GB and a 15000 x 15000 PNG stop the upload with an
// alert, while the program's peak memory (VmHWM) stays within the limit.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import zlib from 'node:zlib';
import { onMotoBucketForFile, uploadFromScreen, waitFor, ensureArtifactsDir } from './harness.mjs';

const execFileP = promisify(execFile);

const setup = onMotoBucketForFile('images');
const page = () => setup.app.page;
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

const download = (key) => setup.download(key);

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
  walk(path.join(setup.app.home, '.cache'));
  return found;
}

const upload = (files, settings) => uploadFromScreen(page(), files, settings);

const fileItem = (id, filePath, remoteFilename) => ({
  id, type: 'file', source: { filePath }, remoteFilename, remoteFilenamePrefix: 'pics',
});

test('the Images settings start off and are stored as set', async () => {
  await page().click('.nav-entry[data-route="/setting"]');
  await page().waitForSelector('.images-panel');
  const checked = () => page().$$eval('.images-panel input[type="checkbox"]', (els) => els.map((el) => el.checked));
  // Strip, scale, WebP and compression start off; HEIF pictures are converted unless told otherwise.
  assert.deepEqual(await checked(), [false, false, false, false, true]);
  assert.equal(await page().$eval('#image-max-width', (el) => el.disabled), true);
  await page().click('#image-strip-metadata');
  await page().click('#image-convert-webp');
  const quality = await page().$('#image-webp-quality');
  await quality.click({ clickCount: 3 });
  await quality.type('35');
  await shot('settings');
  assert.deepEqual(await checked(), [true, false, true, false, true]);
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
  const photo = path.join(setup.scratch, 'beach.jpg');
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
  const head = await setup.moto.aws(['s3api', 'head-object', '--bucket', setup.moto.bucket, '--key', 'pics/beach.jpg']);
  assert.equal(head.ContentType, 'image/jpeg');
  assert.equal(head.ContentLength, fs.statSync(stored).size);
  assert.ok(head.ContentLength < fs.statSync(photo).size);
  assert.match(await page().$eval('.transfer-row[data-file-id="strip1"] .transfer-saved', (el) => el.textContent), /saved (\d+ B|\d+\.\d\d KB)$/);
  await waitFor(() => workFiles().length === 0, { what: 'the prepared copy to go' });
});

test('scaled and converted pictures, a file and a pasted one, arrive as WebP of the set size', async () => {
  const wide = path.join(setup.scratch, 'wide.png');
  fs.writeFileSync(wide, Buffer.from(await drawPicture(400, 200, 'image/png'), 'base64'));
  const pasted = await drawPicture(300, 600, 'image/png');
  const notes = path.join(setup.scratch, 'notes.txt');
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
  const listed = ((await setup.moto.aws(['s3api', 'list-objects-v2', '--bucket', setup.moto.bucket]))?.Contents ?? []).map((o) => o.Key).sort();
  assert.deepEqual(listed, ['clip.webp', 'pics/beach.jpg', 'pics/notes.txt', 'pics/wide.webp']);
  for (const [key, size] of [['pics/wide.webp', '100 x 50'], ['clip.webp', '50 x 100']]) {
    const head = await setup.moto.aws(['s3api', 'head-object', '--bucket', setup.moto.bucket, '--key', key]);
    assert.equal(head.ContentType, 'image/webp', key);
    const stored = fs.readFileSync(await download(key));
    assert.equal(stored.subarray(0, 4).toString(), 'RIFF');
    assert.equal(stored.subarray(8, 12).toString(), 'WEBP');
    assert.match(await exiv2('-ps', await download(key)), new RegExp(`Image size\\s*:\\s*${size}`), key);
  }
  assert.equal(fs.readFileSync(await download('pics/notes.txt'), 'utf8'), 'plain words');
  const saved = await page().$eval('.transfer-row[data-file-id="wide"] .transfer-saved', (el) => el.textContent);
  assert.match(saved, /saved \d+\.\d\d KB/);
  assert.equal(await page().$('.transfer-row[data-file-id="notes"] .transfer-saved'), null);
  await waitFor(() => workFiles().length === 0, { what: 'the prepared copies to go' });
});

const pngChunk = (type, data, claimed = data.length) => {
  const head = Buffer.alloc(4);
  head.writeUInt32BE(claimed);
  const typed = Buffer.concat([Buffer.from(type, 'latin1'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(zlib.crc32(typed));
  return Buffer.concat([head, typed, crc]);
};
const PNG_SIGNATURE = Buffer.from('89504e470d0a1a0a', 'hex');
const pngHeader = (width, height) => {
  const data = Buffer.alloc(13);
  data.writeUInt32BE(width, 0);
  data.writeUInt32BE(height, 4);
  data.set([8, 2, 0, 0, 0], 8); // 8-bit RGB
  return pngChunk('IHDR', data);
};

/** A black RGB PNG whose rows are deflated as they are made: 15000 x 15000 is about 650 KB. */
async function blackPng(file, width, height) {
  const deflate = zlib.createDeflate({ level: 9 });
  const parts = [];
  deflate.on('data', (part) => parts.push(part));
  const ended = new Promise((resolve) => deflate.on('end', resolve));
  const row = Buffer.alloc(1 + 3 * width);
  for (let y = 0; y < height; y++) if (!deflate.write(row)) await new Promise((resolve) => deflate.once('drain', resolve));
  deflate.end();
  await ended;
  fs.writeFileSync(file, Buffer.concat([PNG_SIGNATURE, pngHeader(width, height), pngChunk('IDAT', Buffer.concat(parts)), pngChunk('IEND', Buffer.alloc(0))]));
}

/** The program's own memory figures in KiB, from /proc (its pages' processes are apart). */
function memoryKb(field) {
  const status = fs.readFileSync(`/proc/${setup.app.proc.pid}/status`, 'utf8');
  return Number(status.match(new RegExp(`^${field}:\\s+(\\d+)`, 'm'))[1]);
}

test('a picture bomb and a 15000 x 15000 PNG are refused with an alert naming them, memory within the limit', async () => {
  const bomb = path.join(setup.scratch, 'bomb.png');
  const raw = Buffer.alloc(16 * (1 + 48), 0x80);
  fs.writeFileSync(bomb, Buffer.concat([
    PNG_SIGNATURE, pngHeader(16, 16),
    pngChunk('tEXt', Buffer.from(`Comment\0${'x'.repeat(900)}`), 2_130_706_441), // claims 2 GB in a 1 KB file
    pngChunk('IDAT', zlib.deflateSync(raw)), pngChunk('IEND', Buffer.alloc(0)),
  ]));
  const huge = path.join(setup.scratch, 'huge.png');
  await blackPng(huge, 15000, 15000);
  assert.ok(fs.statSync(bomb).size < 1100 && fs.statSync(huge).size < 1024 * 1024);

  const settings = { imageStripMetadata: true, imageScaleDown: true, imageMaxWidth: 1920, imageMaxHeight: 1920, imageConvertWebp: true, imageWebpQuality: 80 };
  const cases = [
    ['bomb', bomb, 'bomb.png', 'en', /^bomb\.png could not be prepared for upload: the picture is damaged: a chunk claims more bytes than the file holds$/],
    ['huge', huge, 'huge.png', 'en', /^huge\.png: 15000 × 15000 pixels, too large to prepare for upload\./],
    ['huge', huge, 'huge.png', 'zh', /^huge\.png：15000 × 15000 像素，太大，无法为上传做准备。/],
  ];
  for (const [id, file, name, locale, alert] of cases) {
    await page().click('.nav-entry[data-route="/"]');
    await page().waitForSelector('#upload-bucket');
    await state((settings) => window.__SKIFF_APP__.appState.updateSettings(settings), { ...settings, locale });
    await state(() => {
      const { alertMessage } = window.__SKIFF_APP__.appState;
      alertMessage.value = ''; // the last case's alert may still show
      window.__imageAlerts = [];
      window.__stopImageAlerts?.();
      window.__stopImageAlerts = alertMessage.subscribe((text) => text && window.__imageAlerts.push(text));
    });
    await state((files) => { window.__SKIFF_APP__.appState.files.value = files; }, [fileItem(id, file, name)]);
    await page().waitForSelector('.queue-row');
    fs.writeFileSync(`/proc/${setup.app.proc.pid}/clear_refs`, '5'); // the peak starts again from the present
    const before = memoryKb('VmHWM');
    await page().click('.queue-toolbar .button.primary');
    const [text] = await waitFor(async () => { const seen = await state(() => window.__imageAlerts); return seen.length > 0 && seen; },
      { what: `the alert for ${name}`, timeoutMs: 30_000 });
    const peakMiB = (memoryKb('VmHWM') - before) / 1024;
    console.log(`# ${name} (${locale}): the program's peak rose by ${peakMiB.toFixed(1)} MiB`);
    assert.match(text, alert);
    assert.ok(peakMiB < 64, `${name} raised the peak by ${peakMiB} MiB`);
    if (id === 'huge') {
      // The way out (the options off) is on a line of its own, not cut off by the banner's one line.
      assert.equal(await page().$eval('.alert', (el) => el.classList.contains('lines') && el.scrollWidth <= el.clientWidth), true);
      await shot(`too-large-${locale}`);
    }
    // The queue stays as it was, to go again with the options off.
    assert.equal(await page().$$eval('.queue-row', (rows) => rows.length), 1);
    await state(() => { window.__SKIFF_APP__.appState.files.value = []; });
  }
  await state(() => window.__SKIFF_APP__.appState.updateSettings({ locale: 'en' }));
});
