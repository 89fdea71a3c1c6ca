// The Browse screen on the real program and moto: folders and files of the
// bucket, into a folder and back by the path, the thumbnail of a PNG drawn,
// rename, delete after the question, a drop that lands in the folder shown,
// and a folder of JPEGs that lie about their size, shown without thumbnails
// and without the program's peak memory growing by a decode's worth.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { startMoto, launchOnMotoBucket, dragFiles, waitFor, ensureArtifactsDir, OVER_SKIFF } from './harness.mjs';

let moto;
let app;
let folder;

// A real PNG: 40 × 30, opaque orange.
function png(width, height) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xffffffff;
    for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const out = Buffer.alloc(8 + data.length + 4);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc(body), 8 + data.length);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8); // 8 bits, RGB
  const row = Buffer.concat([Buffer.from([0]), Buffer.alloc(width * 3, Buffer.from([255, 140, 0]))]);
  const pixels = zlib.deflateSync(Buffer.concat(Array.from({ length: height }, () => row)));
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header), chunk('IDAT', pixels), chunk('IEND', Buffer.alloc(0))]);
}

const keysInBucket = async () =>
  ((await moto.aws(['s3api', 'list-objects-v2', '--bucket', moto.bucket]))?.Contents ?? []).map((o) => o.Key).sort();

const rowNames = () => app.page.$$eval('.browse-row .browse-name', (cells) => cells.map((cell) => cell.textContent));
const waitForRows = (names, what) =>
  waitFor(async () => JSON.stringify(await rowNames()) === JSON.stringify(names), { what, timeoutMs: 15_000 });

before(async () => {
  folder = fs.mkdtempSync(path.join(os.tmpdir(), 'skiff-browse-'));
  const put = (key, file) => moto.aws(['s3api', 'put-object', '--bucket', moto.bucket, '--key', key, '--body', file]);
  moto = await startMoto();
  fs.writeFileSync(path.join(folder, 'orange.png'), png(40, 30));
  fs.writeFileSync(path.join(folder, 'note.txt'), 'a note');
  fs.writeFileSync(path.join(folder, 'dropped.txt'), 'dropped here');
  for (const [key, file] of [
    ['photos/orange.png', 'orange.png'],
    ['docs/a.txt', 'note.txt'],
    ['docs/b b.txt', 'note.txt'],
    ['old.txt', 'note.txt'],
    ['top.txt', 'note.txt'],
  ])
    await put(key, path.join(folder, file));
  app = await launchOnMotoBucket(moto);
  await app.page.click('.nav-entry[data-route="/browse"]');
});

after(async () => {
  await app?.close();
  await moto?.stop();
  if (folder) fs.rmSync(folder, { recursive: true, force: true });
});

test('folders then files; into a folder, its PNG drawn as a thumbnail, and back by the path', async () => {
  await waitForRows(['docs', 'photos', 'old.txt', 'top.txt'], 'the top of the bucket');
  await app.page.click('.browse-row[data-key="photos/"] .browse-folder-link');
  await waitForRows(['orange.png'], 'the photos folder');
  assert.deepEqual(await app.page.$$eval('.browse-crumb', (crumbs) => crumbs.map((c) => c.dataset.prefix)), ['', 'photos/']);
  // Decoded and encoded again by the shell, then drawn by the page.
  await waitFor(
    () =>
      app.page.$eval('.browse-row[data-key="photos/orange.png"]', (row) => {
        const img = row.querySelector('img.browse-thumbnail');
        return Boolean(img && img.complete && img.naturalWidth > 0 && img.src.startsWith('data:image/'));
      }),
    { what: 'the thumbnail', timeoutMs: 20_000 },
  );
  const size = await app.page.$eval('img.browse-thumbnail', (img) => [img.naturalWidth, img.naturalHeight]);
  assert.deepEqual(size, [40, 30], 'small pictures are not made larger');
  await app.page.screenshot({ path: path.join(ensureArtifactsDir(), 'browse-thumbnail.png') });
  await app.page.click('.browse-crumb[data-prefix=""]');
  await waitForRows(['docs', 'photos', 'old.txt', 'top.txt'], 'back at the top');
});

test('rename copies to the new name and removes the old one', async () => {
  await app.page.click('.browse-row[data-key="old.txt"]');
  await app.page.click('.browse-rename');
  const field = await app.page.waitForSelector('.browse-name-field');
  await field.click({ clickCount: 3 });
  await field.type('new name.txt');
  await app.page.click('.browse-name-ok');
  await waitForRows(['docs', 'photos', 'new name.txt', 'top.txt'], 'the renamed row');
  assert.deepEqual(await keysInBucket(), ['docs/a.txt', 'docs/b b.txt', 'new name.txt', 'photos/orange.png', 'top.txt']);
});

test('delete asks first, naming how many objects a folder holds; No keeps them', async () => {
  await app.page.click('.browse-row[data-key="docs/"]');
  await app.page.keyboard.down('Control');
  await app.page.click('.browse-row[data-key="top.txt"]');
  await app.page.keyboard.up('Control');
  await app.page.click('.browse-delete');
  const question = await app.page.waitForSelector('.confirm-dialog #confirm-text');
  assert.equal(await question.evaluate((el) => el.textContent), `Delete 3 objects from ${moto.bucket}? This cannot be undone.`);
  await app.page.click('.confirm-no');
  assert.equal((await keysInBucket()).length, 5);
  await app.page.click('.browse-delete');
  await app.page.waitForSelector('.confirm-dialog .confirm-yes');
  await app.page.click('.confirm-yes');
  await waitForRows(['photos', 'new name.txt'], 'the rows left');
  assert.deepEqual(await keysInBucket(), ['new name.txt', 'photos/orange.png']);
});

test('a new folder is an empty object named with a slash, and opens', async () => {
  await app.page.click('.browse-new-folder');
  const field = await app.page.waitForSelector('.browse-name-field');
  await field.type('made');
  await app.page.click('.browse-name-ok');
  await waitFor(async () => (await app.page.$$eval('.browse-crumb', (c) => c.map((e) => e.dataset.prefix))).includes('made/'), { what: 'the new folder opened' });
  assert.ok((await keysInBucket()).includes('made/'));
  await app.page.click('.browse-crumb[data-prefix=""]');
  await waitForRows(['made', 'photos', 'new name.txt'], 'the new folder listed');
});

test('files dropped on the screen are uploaded into the folder shown', async () => {
  await app.page.click('.browse-row[data-key="photos/"] .browse-folder-link');
  await waitForRows(['orange.png'], 'the photos folder');
  const out = await dragFiles([path.join(folder, 'dropped.txt')], [OVER_SKIFF]);
  assert.match(out, /accepted|drag ended/);
  await waitFor(async () => (await keysInBucket()).includes('photos/dropped.txt'), { what: 'the dropped file in the bucket', timeoutMs: 20_000 });
  // The queue of the Upload screen was not touched, and the listing shows the new file.
  assert.equal(await app.page.evaluate(() => window.__SKIFF_APP__.appState.files.value.length), 0);
  await waitForRows(['dropped.txt', 'orange.png'], 'the dropped file listed');
});

test('a folder longer than the panel draws its rows as the panel scrolls, from the first visit on', async () => {
  const many = path.join(folder, 'many');
  fs.mkdirSync(many);
  const names = Array.from({ length: 60 }, (_, i) => `${String(i).padStart(3, '0')}.txt`);
  for (const name of names) fs.writeFileSync(path.join(many, name), name);
  await moto.aws(['s3', 'cp', '--recursive', '--only-show-errors', many, `s3://${moto.bucket}/many/`]);
  await app.page.click('.browse-crumb[data-prefix=""]');
  await app.page.click('.nav-entry[data-route="/browse"]');
  const link = await app.page.waitForSelector('.browse-row[data-key="many/"] .browse-folder-link');
  await link.click();
  await app.page.waitForSelector('.browse-row[data-key="many/000.txt"]');
  assert.equal(await app.page.$('.browse-row[data-key="many/059.txt"]'), null, 'the last row is not drawn before the panel scrolls');
  // Where a user's wheel takes the panel: its end.
  await app.page.$eval('.browse-panel', (panel) => panel.scrollTo({ top: panel.scrollHeight }));
  await app.page.waitForSelector('.browse-row[data-key="many/059.txt"]', { timeout: 10_000 });
});

/** The program's own memory figure in KiB, from /proc (its pages' processes are apart). */
const memoryKb = (field) =>
  Number(fs.readFileSync(`/proc/${app.proc.pid}/status`, 'utf8').match(new RegExp(`^${field}:\\s+(\\d+)`, 'm'))[1]);

test('nine small JPEGs that claim 65,500 × 65,500 pixels get no thumbnail, and the peak memory stays put', async () => {
  // A real JPEG drawn by the page, its frame header then made to claim 65,500 × 65,500.
  const jpeg = Buffer.from(await app.page.evaluate(() => {
    const canvas = document.createElement('canvas');
    canvas.width = 8;
    canvas.height = 8;
    canvas.getContext('2d').fillRect(0, 0, 4, 4);
    return canvas.toDataURL('image/jpeg', 0.9).split(',')[1];
  }), 'base64');
  const frame = jpeg.indexOf(Buffer.from([0xff, 0xc0]));
  jpeg.writeUInt16BE(65_500, frame + 5);
  jpeg.writeUInt16BE(65_500, frame + 7);
  const lie = path.join(folder, 'lie.jpg');
  fs.writeFileSync(lie, jpeg);
  const names = Array.from({ length: 9 }, (_, i) => `lie-${i + 1}.jpg`);
  for (const name of names) await moto.aws(['s3api', 'put-object', '--bucket', moto.bucket, '--key', `lies/${name}`, '--body', lie]);

  await app.page.click('.browse-crumb[data-prefix=""]');
  await app.page.waitForSelector('.browse-row[data-key="lies/"] .browse-folder-link');
  fs.writeFileSync(`/proc/${app.proc.pid}/clear_refs`, '5'); // the peak starts again from the present
  const before = memoryKb('VmHWM');
  await app.page.click('.browse-row[data-key="lies/"] .browse-folder-link');
  await waitForRows(names, 'the folder of lying pictures');
  // Each row tried and shows its file icon instead, while the window goes on answering.
  await waitFor(
    () => app.page.$$eval('.browse-row .browse-icon[data-thumbnail="none"]', (icons) => icons.length === 9),
    { what: 'nine rows without a thumbnail', timeoutMs: 60_000 },
  );
  assert.equal(await app.page.$('img.browse-thumbnail'), null);
  const after = memoryKb('VmHWM');
  const grewMiB = (after - before) / 1024;
  console.log(`# nine lying JPEGs in Browse: VmHWM ${(before / 1024).toFixed(1)} MiB before, ${(after / 1024).toFixed(1)} MiB after (+${grewMiB.toFixed(1)} MiB)`);
  assert.ok(grewMiB < 256, `the peak grew by ${grewMiB.toFixed(1)} MiB, more than one picture may take to decode`);
});
