// Files dragged from another program onto the window: a real X drag started by
// a small drag-source tool and steered with the pointer. The page hears of it
// only through the shell's drag-enter, drag-leave and drag-drop events.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { repoRoot, launchSkiff, collectEvents, spawnGroup, stopGroup, waitFor, sleep } from './harness.mjs';

const dragSourceBin = process.env.SKIFF_DRAG_SOURCE || path.join(repoRoot, 'build', 'skiff-drag-source');
// Skiff's window sits at the top left of the display; the source to its right.
const SOURCE = { x: 900, y: 100 };
const OVER_SKIFF = { x: 400, y: 300 };

let app;
let folder;

before(async () => {
  folder = fs.mkdtempSync(path.join(os.tmpdir(), 'skiff-drop-'));
  fs.writeFileSync(path.join(folder, 'notes 1.txt'), 'hello');
  fs.mkdirSync(path.join(folder, '照片'));
  app = await launchSkiff();
});

after(async () => {
  await app?.close();
  fs.rmSync(folder, { recursive: true, force: true });
});

const pointer = (...args) => execFileSync('xdotool', args.map(String));

// Presses on the drag source, moves along the given points and releases.
async function dragFrom(paths, points) {
  const source = spawnGroup(dragSourceBin, [SOURCE.x, SOURCE.y, ...paths], { stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  source.stdout.on('data', (d) => { out += d; });
  try {
    await waitFor(() => out.includes('ready'), { what: 'the drag source window' });
    await sleep(300);
    pointer('mousemove', SOURCE.x + 100, SOURCE.y + 100);
    pointer('mousedown', 1);
    for (const p of points) {
      // Several small steps, as a hand would, so both programs see the motion.
      for (let i = 0; i < 4; i++) {
        pointer('mousemove', p.x + i, p.y + i);
        await sleep(60);
      }
    }
    pointer('mouseup', 1);
    await waitFor(() => out.includes('drag ended'), { what: 'the drag to end' });
    return out;
  } finally {
    await stopGroup(source);
  }
}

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

  const result = await dragFrom(paths, [OVER_SKIFF]);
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

  const result = await dragFrom([path.join(folder, 'notes 1.txt')], [OVER_SKIFF, { x: SOURCE.x + 50, y: SOURCE.y + 50 }]);
  await waitFor(async () => (await left()).length === 1, { what: 'a drag-leave event' });
  assert.match(result, /ignored|accepted/);
  assert.ok((await entered()).length >= 1);
  assert.deepEqual(await dropped(), []);
});
