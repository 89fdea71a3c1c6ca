// The Upload queue at scale, through the real executable: a folder of 20,000
// files dropped on the window, then typing in the global path field. Prints
// the time from the drop to all rows queued (and drawn), the longest frame
// while they came in, and the time from a keystroke to the next painted frame.
// Run under an X display (bench/queue.sh starts Xvfb):
//   SKIFF_BIN=build/skiff node bench/queue.mjs [files] [keystrokes]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launchSkiff } from '../tests/e2e/harness.mjs';

const files = Number(process.argv[2] ?? 20000);
const keystrokes = Number(process.argv[3] ?? 20);
const perFolder = 100;

const root = fs.mkdtempSync(path.join(os.tmpdir(), 'skiff-bench-queue-'));
const dropped = path.join(root, 'dropped');
for (let i = 0; i < files; i++) {
  const folder = path.join(dropped, `f${String(Math.floor(i / perFolder)).padStart(3, '0')}`);
  if (i % perFolder === 0) fs.mkdirSync(folder, { recursive: true });
  fs.writeFileSync(path.join(folder, `file-${i}.txt`), '');
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const app = await launchSkiff();
try {
  const { page } = app;
  await page.waitForFunction(() => window.__SKIFF_APP__ !== undefined);
  await page.evaluate(() => window.__SKIFF_APP__.db.buckets.put({
    type: 'r2', bucketName: 'bench', accountId: 'acct', accessKey: 'k', secretKey: 's', customDomain: '', s3Api: '',
  }));
  await page.evaluate(() => window.__SKIFF_APP__.navigate('/setting'));
  await page.evaluate(() => window.__SKIFF_APP__.navigate('/'));
  await page.waitForSelector('.empty-panel');

  // What the frame does with a drop notification: the paths land in drag.paths.
  const intake = await page.evaluate((folder, expected) => new Promise((resolve) => {
    const { appState } = window.__SKIFF_APP__;
    let longest = 0;
    let last = performance.now();
    let watching = true;
    const frame = (now) => {
      longest = Math.max(longest, now - last);
      last = now;
      if (watching) requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
    const started = performance.now();
    let queuedAt = 0;
    const stop = appState.files.subscribe((list) => {
      if (list.length < expected || queuedAt) return;
      queuedAt = performance.now();
      // Drawn: the first frame after the rows are in the queue.
      requestAnimationFrame(() => setTimeout(() => {
        watching = false;
        stop();
        resolve({
          queued: queuedAt - started,
          drawn: performance.now() - started,
          longestFrame: longest,
          rowsInDocument: document.querySelectorAll('.queue-row').length,
        });
      }, 0));
    });
    appState.setDroppedPaths([folder]);
  }), dropped, files);
  console.log(`drop of ${files} files: queued after ${intake.queued.toFixed(0)} ms, drawn after ${intake.drawn.toFixed(0)} ms`);
  console.log(`  longest frame meanwhile ${intake.longestFrame.toFixed(0)} ms (the engine lists the folder off the page's thread)`);
  console.log(`  rows in the document: ${intake.rowsInDocument} of ${files}`);

  // Keystroke to the next painted frame, each key a real key event.
  await page.focus('.global-path');
  await page.evaluate(() => {
    window.__keyTimes = [];
    const field = document.querySelector('.global-path');
    let pressed = 0;
    field.addEventListener('keydown', () => { pressed = performance.now(); });
    // Added after the page's own handler, so it runs after it; the render that
    // handler asked for runs in a microtask queued before this one's.
    field.addEventListener('input', () => {
      queueMicrotask(() => {
        const rendered = performance.now() - pressed;
        requestAnimationFrame(() => setTimeout(() => window.__keyTimes.push([rendered, performance.now() - pressed]), 0));
      });
    });
  });
  for (let i = 0; i < keystrokes; i++) {
    await page.keyboard.type(String.fromCharCode(97 + (i % 26)));
    await page.waitForFunction((n) => window.__keyTimes.length === n, {}, i + 1);
  }
  const pairs = await page.evaluate(() => window.__keyTimes);
  const work = pairs.map(([w]) => w);
  const times = pairs.map(([, t]) => t);
  const moved = await page.evaluate(() => {
    const list = window.__SKIFF_APP__.appState.files.value;
    const field = document.querySelector('.global-path').value;
    return list.filter((f) => f.remoteFilenamePrefix === field).length;
  });
  console.log(`global path keystroke with ${files} items, over ${keystrokes} keys (frame budget 16.7 ms):`);
  console.log(`  queue updated and rows redrawn: median ${median(work).toFixed(1)} ms, max ${Math.max(...work).toFixed(1)} ms`);
  console.log(`  to the next painted frame: median ${median(times).toFixed(1)} ms, max ${Math.max(...times).toFixed(1)} ms`);
  console.log(`  items following the field afterwards: ${moved} of ${files}`);
} finally {
  await app.close();
  fs.rmSync(root, { recursive: true, force: true });
}
