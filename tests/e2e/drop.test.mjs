// Files dragged from another program onto the window: a real X drag started by
// a small drag-source tool and steered with the pointer. The page hears of it
// only through the shell's drag-enter, drag-leave and drag-drop events.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launchSkiff, collectEvents, dragFiles, waitFor, DRAG_SOURCE, OVER_SKIFF } from './harness.mjs';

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
