// The mark-up editor in the real program: with "Edit before upload" on, a region
// captured over a screen tiled red and blue (one-pixel checkerboard) opens the
// editor; xdotool drags a pixelated area and presses Enter; the PNG on moto has
// no red or blue pixel left in that area and nothing changed outside it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startMoto, launchOnMotoBucket, waitFor, listWindows, sleep } from './harness.mjs';
import { readPng } from './png.mjs';

let moto;
let app;
let dir;

const xdotool = (...args) => execFileSync('xdotool', args.map(String), { timeout: 10_000 }).toString();
const stored = async () => ((await moto.aws(['s3api', 'list-objects-v2', '--bucket', moto.bucket]))?.Contents ?? []).map((o) => o.Key);
const windowNamed = async (name) => (await listWindows()).find((w) => w.pid === app.proc.pid && w.mapped && w.name === name);

// The window's place and size on the screen, as xdotool reports them.
function geometry(id) {
  const shell = Object.fromEntries(
    xdotool('getwindowgeometry', '--shell', id).trim().split('\n').map((line) => line.split('=')),
  );
  return { x: Number(shell.X), y: Number(shell.Y), width: Number(shell.WIDTH), height: Number(shell.HEIGHT) };
}

before(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'skiff-markup-'));
  moto = await startMoto();
  app = await launchOnMotoBucket(moto);
  await app.page.evaluate(() => window.__SKIFF_APP__.appState.updateSettings({ locale: 'en', captureEditBeforeUpload: true }));
  // The root window tiled with a 2x2 bitmap: every pixel red or blue, each unlike its neighbours.
  // (It keeps its pattern while Skiff stays connected to the display.)
  const bitmap = path.join(dir, 'checker.xbm');
  fs.writeFileSync(bitmap, '#define checker_width 2\n#define checker_height 2\nstatic unsigned char checker_bits[] = {\n  0x01, 0x02};\n');
  execFileSync('xsetroot', ['-bitmap', bitmap, '-fg', '#ff0000', '-bg', '#0000ff']);
});

after(async () => {
  await app?.close();
  await moto?.stop();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

test('a pixelated area of a captured region leaves no original pixel in the uploaded PNG', async () => {
  // Skiff's window kept to the top left, out of the region captured below.
  const main = await windowNamed('Skiff');
  assert.ok(main, "Skiff's window");
  xdotool('windowsize', main.id, 700, 560);
  xdotool('windowmove', main.id, 0, 0);
  await app.page.click('[data-intake="capture"]');
  // The overlay over the frozen screen: a region dragged, then Enter.
  await waitFor(() => windowNamed('Skiff capture'), { what: 'the capture overlay' });
  xdotool('mousemove', 800, 650, 'mousedown', 1, 'mousemove', 1000, 800, 'mousemove', 1200, 950, 'mouseup', 1);
  xdotool('key', 'Return');

  const editor = await waitFor(() => windowNamed('Mark up the picture'), { what: 'the mark-up window' });
  await sleep(300);
  const at = geometry(editor.id);
  // The picture fills the window's lower part, under the tool bar: drag inside it.
  const from = { x: at.x + 100, y: at.y + at.height - 220 };
  const to = { x: at.x + 250, y: at.y + at.height - 60 };
  xdotool('windowfocus', '--sync', editor.id, 'key', 'p');
  xdotool('mousemove', from.x, from.y, 'mousedown', 1, 'mousemove', 180 + at.x, at.y + at.height - 140,
    'mousemove', to.x, to.y, 'mouseup', 1);
  xdotool('windowfocus', '--sync', editor.id, 'key', 'Return');

  const [key] = await waitFor(async () => { const keys = await stored(); return keys.length > 0 && keys; },
    { timeoutMs: 20_000, what: 'the capture on moto' });
  assert.match(key, /\.png$/);
  const file = path.join(dir, 'uploaded.png');
  await moto.aws(['s3api', 'get-object', '--bucket', moto.bucket, '--key', key, file]);
  const bytes = fs.readFileSync(file);
  const picture = readPng(bytes);
  assert.ok(Math.abs(picture.width - 400) <= 2 && Math.abs(picture.height - 300) <= 2, `${picture.width}x${picture.height}`);

  const original = (x, y) => ['#ff0000', '#0000ff'].includes(picture.rgb(x, y));
  // The pixels that are neither red nor blue: their box is the pixelated area.
  let box = null;
  for (let y = 0; y < picture.height; y += 1) {
    for (let x = 0; x < picture.width; x += 1) {
      if (original(x, y)) continue;
      box = box ?? { left: x, right: x, top: y, bottom: y };
      box = { left: Math.min(box.left, x), right: Math.max(box.right, x), top: Math.min(box.top, y), bottom: Math.max(box.bottom, y) };
    }
  }
  assert.ok(box, 'some pixels were pixelated');
  assert.ok(Math.abs(box.right - box.left + 1 - 151) <= 2 && Math.abs(box.bottom - box.top + 1 - 161) <= 2,
    `the pixelated area is the dragged one: ${JSON.stringify(box)}`);
  let kept = 0;
  for (let y = box.top; y <= box.bottom; y += 1)
    for (let x = box.left; x <= box.right; x += 1) kept += original(x, y);
  assert.equal(kept, 0, 'no red or blue pixel is left inside the pixelated area');
});
