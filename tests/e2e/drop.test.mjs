// Files dragged from another program onto the window: a real X drag started by
// a small drag-source tool and steered with the pointer. The page hears of it
// only through the shell's drag-enter, drag-leave and drag-drop events. What
// is dropped goes to a moto bucket.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startMoto, launchOnMotoBucket, collectEvents, dragFiles, waitFor, DRAG_SOURCE, OVER_SKIFF } from './harness.mjs';

let moto;
let app;
let folder;

before(async () => {
  folder = fs.mkdtempSync(path.join(os.tmpdir(), 'skiff-drop-'));
  fs.writeFileSync(path.join(folder, 'notes 1.txt'), 'hello');
  fs.mkdirSync(path.join(folder, '照片'));
  moto = await startMoto();
  app = await launchOnMotoBucket(moto);
});

after(async () => {
  await app?.close();
  await moto?.stop();
  fs.rmSync(folder, { recursive: true, force: true });
});

/** A file URL of a path given as bytes, every byte but unreserved ones and "/" percent-encoded. */
const fileUrl = (bytes) => `file://${[...bytes].map((b) => (/[A-Za-z0-9\-._~/]/.test(String.fromCharCode(b)) ? String.fromCharCode(b) : `%${b.toString(16).toUpperCase().padStart(2, '0')}`)).join('')}`;

test('dropping files reports entry and drop with their absolute paths', async () => {
  const entered = await collectEvents(app.page, 'drag-enter');
  const dropped = await collectEvents(app.page, 'drag-drop');
  const left = await collectEvents(app.page, 'drag-leave');
  const paths = [path.join(folder, 'notes 1.txt'), path.join(folder, '照片')];
  // The shell takes file drops itself: the page's own drag events never fire.
  await app.page.evaluate(() => {
    window.__pageDragEvents = 0;
    for (const type of ['dragenter', 'dragover', 'drop']) {
      document.addEventListener(type, () => { window.__pageDragEvents++; }, true);
    }
  });

  const result = await dragFiles(paths, [OVER_SKIFF]);
  await waitFor(async () => (await dropped()).length === 1, { what: 'a drag-drop event' });
  assert.match(result, /accepted/);
  assert.deepEqual(await dropped(), [{ paths }]);
  assert.deepEqual((await entered()).at(-1), { paths });
  assert.deepEqual(await left(), []);
  assert.equal(await app.page.evaluate(() => window.__pageDragEvents), 0);
});

test('a drag that passes over the window without dropping only enters and leaves', async () => {
  const entered = await collectEvents(app.page, 'drag-enter');
  const dropped = await collectEvents(app.page, 'drag-drop');
  const left = await collectEvents(app.page, 'drag-leave');

  const result = await dragFiles([path.join(folder, 'notes 1.txt')], [OVER_SKIFF, { x: DRAG_SOURCE.x + 50, y: DRAG_SOURCE.y + 50 }]);
  await waitFor(async () => (await left()).length === 1, { what: 'a drag-leave event' });
  assert.match(result, /ignored|accepted/);
  assert.ok((await entered()).length >= 1);
  assert.deepEqual(await dropped(), []);
});

test('a dropped folder with a broken link and a loop: the rest is queued and sent, one alert names what was left out', async () => {
  const album = path.join(folder, 'album');
  fs.mkdirSync(path.join(album, 'inner'), { recursive: true });
  fs.writeFileSync(path.join(album, 'a.txt'), 'a');
  fs.writeFileSync(path.join(album, 'inner', 'b.txt'), 'b');
  fs.symlinkSync(path.join(folder, 'nowhere'), path.join(album, 'dangling'));
  fs.symlinkSync(album, path.join(album, 'inner', 'again'));
  // Dropped beside it: a file whose name is not UTF-8 ("é" in Latin-1), as a file manager sends it.
  const latin = Buffer.concat([Buffer.from(`${folder}/caf`), Buffer.from([0xe9]), Buffer.from('.txt')]);
  fs.writeFileSync(latin, 'latin-1 name');
  const files = () => app.page.evaluate(() => window.__SKIFF_APP__.appState.files.value.map((f) => f.remoteFilename).sort());
  const alert = () => app.page.evaluate(() => window.__SKIFF_APP__.appState.alertMessage.value);

  await app.page.evaluate(() => { window.__SKIFF_APP__.appState.files.value = []; });
  const dropped = await collectEvents(app.page, 'drag-drop');
  const entered = await collectEvents(app.page, 'drag-enter');
  const result = await dragFiles([album, fileUrl(latin)], [OVER_SKIFF]);
  await waitFor(async () => (await files()).length === 3, { what: 'three queued files' }).catch(async (e) => {
    throw new Error(`${e.message}: ${JSON.stringify({ result, entered: await entered(), dropped: await dropped(), files: await files(), alert: await alert() })}`);
  });
  assert.deepEqual(await files(), ['album/a.txt', 'album/inner/b.txt', 'caf\uFFFD.txt']);
  await waitFor(async () => (await alert()) !== '', { what: 'the alert' });
  // The header, then one line each, in the order the folder was walked.
  const [header, ...lines] = (await alert()).split('\n');
  assert.equal(header, 'Left out of the queue (2):');
  assert.deepEqual(lines.sort(), [
    "album/dangling: Cannot read the file's details: No such file or directory (os error 2)",
    "album/inner/again: Cannot read the file's details: Too many levels of symbolic links (os error 40)",
  ]);
  assert.match(await app.page.$eval('.alert', (el) => el.className), /\blines\b/);

  await app.page.click('.queue-toolbar .button.primary');
  const stored = async () => ((await moto.aws(['s3api', 'list-objects-v2', '--bucket', moto.bucket]))?.Contents ?? []).map((o) => o.Key).sort();
  await waitFor(async () => (await stored()).length === 3, { what: 'three objects on moto' });
  assert.deepEqual(await stored(), ['album/a.txt', 'album/inner/b.txt', 'caf\uFFFD.txt']);
  const out = path.join(folder, 'fetched');
  await moto.aws(['s3api', 'get-object', '--bucket', moto.bucket, '--key', 'caf\uFFFD.txt', out]);
  assert.equal(fs.readFileSync(out, 'utf8'), 'latin-1 name');
});
