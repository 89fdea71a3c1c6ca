// Files dragged from another program over the frame: the overlay shows while
// they are over the window, and a drop lands in drag.paths, whatever screen
// is shown. A real X drag from the small drag-source tool.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launchSkiff, dragFiles, waitFor, sleep, ensureArtifactsDir, DRAG_SOURCE, OVER_SKIFF } from './harness.mjs';

const AWAY = { x: DRAG_SOURCE.x + 50, y: DRAG_SOURCE.y + 50 };

let app;
let folder;

before(async () => {
  folder = fs.mkdtempSync(path.join(os.tmpdir(), 'skiff-frame-drop-'));
  fs.writeFileSync(path.join(folder, 'a.txt'), 'a');
  fs.mkdirSync(path.join(folder, 'photos'));
  app = await launchSkiff();
  await app.page.waitForFunction(() => window.__SKIFF_APP__ !== undefined);
  // Every value drag.paths takes, including ones the intake may empty again at once.
  await app.page.evaluate(() => {
    window.__droppedPaths = [];
    window.__SKIFF_APP__.appState.drag.paths.subscribe((paths) => {
      if (paths.length) window.__droppedPaths.push(paths);
    });
  });
});

after(async () => {
  await app?.close();
  fs.rmSync(folder, { recursive: true, force: true });
});

const overlayShown = () => app.page.$eval('.drag-overlay', (el) => {
  const style = getComputedStyle(el);
  return el.classList.contains('shown') && style.visibility === 'visible';
});

test('the overlay shows while files are over the window; the drop reaches drag.paths on any screen', async () => {
  await app.page.evaluate(() => window.__SKIFF_APP__.navigate('/setting'));
  const paths = [path.join(folder, 'a.txt'), path.join(folder, 'photos')];
  let shownDuringDrag = false;
  await dragFiles(paths, [OVER_SKIFF], async () => {
    shownDuringDrag = await waitFor(overlayShown, { what: 'the drag overlay' });
    await app.page.screenshot({ path: path.join(ensureArtifactsDir(), 'drag-overlay.png') });
  });
  assert.ok(shownDuringDrag);
  await waitFor(async () => (await app.page.evaluate(() => window.__droppedPaths.length)) === 1, { what: 'the drop' });
  assert.deepEqual(await app.page.evaluate(() => window.__droppedPaths), [paths]);
  assert.equal(await overlayShown(), false);
  assert.equal(await app.page.evaluate(() => window.__SKIFF_APP__.appState.drag.isDragging.value), false);
});

test('a drag that passes over without dropping shows and hides the overlay and adds nothing', async () => {
  await app.page.evaluate(() => { window.__droppedPaths = []; });
  const seen = [];
  await dragFiles([path.join(folder, 'a.txt')], [OVER_SKIFF, AWAY], async (p) => { seen.push(await overlayShown()); });
  await waitFor(async () => !(await overlayShown()), { what: 'the overlay to hide' });
  assert.equal(seen[0], true, 'shown while over the window');
  await sleep(300);
  assert.deepEqual(await app.page.evaluate(() => window.__droppedPaths), []);
});
