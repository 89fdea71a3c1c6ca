// The order a user gives things in is the order they are queued, sent and
// linked in: many files picked in the open dialog, whose listings the engine
// answers side by side, and folders, whose files keep their listing order.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { onMotoBucketForFile, waitFor, pressUpload, windowTitles, ensureArtifactsDir } from './harness.mjs';

const setup = onMotoBucketForFile('order');
const page = () => setup.app.page;
const state = (fn, ...args) => page().evaluate(fn, ...args);
const queuedNames = () => state(() => window.__SKIFF_APP__.appState.files.value.map((f) => f.remoteFilename));
const xdotool = (...args) => execFileSync('xdotool', args.map(String));
const clipboardText = () => {
  try {
    return execFileSync('xclip', ['-selection', 'clipboard', '-o'], { timeout: 5000 }).toString();
  } catch {
    return '';
  }
};

// Qt's own titles for its file and folder dialogs; Skiff sets none.
const dialogShown = async () => (await windowTitles()).some((t) => t === 'Open' || t === 'Find Directory');

/** Opens the dialog of `button` on the empty queue, types into its name field line by line (Return after each), and waits for it to close. */
async function choose(button, lines) {
  const [el] = await page().$x(`//button[text()='${button}']`);
  await el.click();
  await waitFor(dialogShown, { what: 'the open dialog' });
  for (const line of lines) {
    xdotool('type', '--delay', '10', line);
    xdotool('key', 'Return');
  }
  await waitFor(async () => !(await dialogShown()), { what: 'the dialog to close' });
}

/** Files as the system lists them in `folder`, depth first, as a file manager without sorting shows them. */
function listingOrder(folder, under) {
  return execFileSync('ls', ['-U1', folder]).toString().split('\n').filter(Boolean).flatMap((name) => {
    const full = path.join(folder, name);
    return fs.statSync(full).isDirectory() ? listingOrder(full, `${under}/${name}`) : [`${under}/${name}`];
  });
}

test('120 files picked in name order are queued, sent and their links copied in that order', async () => {
  const dir = path.join(setup.scratch, 'picked');
  fs.mkdirSync(dir);
  const names = Array.from({ length: 120 }, (_, i) => `${String(i + 1).padStart(3, '0')}.txt`);
  // Written in another order, so that the folder's own listing order is not the picked one.
  for (const name of [...names].reverse()) fs.writeFileSync(path.join(dir, name), `bytes of ${name}`);
  await state(() => window.__SKIFF_APP__.appState.updateSettings({ autoCopyLinks: true, linkFormat: 'url' }));

  // Into the folder first, then every name, quoted, in name order.
  await choose('Select File', [dir, names.map((name) => `"${name}"`).join(' ')]);
  await waitFor(async () => (await queuedNames()).length === names.length, { what: 'the picked files in the queue', timeoutMs: 20_000 });
  assert.deepEqual(await queuedNames(), names);
  // The rows drawn at the top of the queue, top to bottom, are the first names.
  const shown = await page().$$eval('.queue-row', (rows) => rows
    .sort((a, b) => a.getBoundingClientRect().top - b.getBoundingClientRect().top)
    .map((row) => row.querySelector('.name-field').value));
  assert.deepEqual(shown, names.slice(0, shown.length));
  await page().screenshot({ path: path.join(ensureArtifactsDir(), 'order-queue.png') });

  await pressUpload(page());
  await waitFor(() => clipboardText().split('\n').length === names.length, { what: 'the links on the clipboard', timeoutMs: 60_000 });
  const linked = clipboardText().split('\n').map((link) => decodeURIComponent(new URL(link).pathname).split('/').pop());
  assert.deepEqual(linked, names);
  const stored = (await setup.moto.aws(['s3api', 'list-objects-v2', '--bucket', setup.moto.bucket])).Contents.map((o) => o.Key);
  assert.deepEqual(stored.sort(), names);
  await state(() => window.__SKIFF_APP__.appState.updateSettings({ autoCopyLinks: false }));
});

test('two folders picked together queue the first one\'s files, then the other\'s, each in its listing order', async () => {
  await page().click('.nav-entry[data-route="/"]');
  await page().waitForSelector('.empty-panel');
  const make = (name, files) => {
    for (const rel of files) {
      fs.mkdirSync(path.dirname(path.join(setup.scratch, name, rel)), { recursive: true });
      fs.writeFileSync(path.join(setup.scratch, name, rel), rel);
    }
  };
  make('big', Array.from({ length: 60 }, (_, i) => (i % 7 === 0 ? `sub/${i}.txt` : `f${(i * 13) % 60}.txt`)));
  make('small', ['z.txt', 'a.txt', 'm.txt']);
  const expected = [...listingOrder(path.join(setup.scratch, 'big'), 'big'), ...listingOrder(path.join(setup.scratch, 'small'), 'small')];

  await choose('Select Folder', [['big', 'small'].map((name) => `"${path.join(setup.scratch, name)}"`).join(' ')]);
  await waitFor(async () => (await queuedNames()).length === expected.length, { what: 'both folders\' files in the queue' });
  assert.deepEqual(await queuedNames(), expected);
  await page().click('.queue-toolbar .button:not(.primary)'); // Clear
  await page().waitForSelector('.empty-panel');
});
