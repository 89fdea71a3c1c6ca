// Downloads from Browse into a folder chosen in the shell's real folder
// dialog, on the real program and moto: keys whose path would leave the folder
// get failed rows naming them and nothing is written outside it, a key in a
// subfolder makes its folder, and a file already there is replaced, kept
// beside the new one or left alone only as the user answers.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startMoto, launchOnMotoBucket, listWindows, waitFor, ensureArtifactsDir, checkAccessibility, tabWalk } from './harness.mjs';

let moto;
let app;
let scratch; // holds the chosen folder and the user's own file beside it
let chosen;
let escapeKey;

const VICTIM = "the user's own file";
const xdotool = (...args) => execFileSync('xdotool', args.map(String), { timeout: 10_000 });
const page = () => app.page;

async function put(key, body) {
  const file = path.join(os.tmpdir(), `skiff-downloads-body-${process.pid}`);
  fs.writeFileSync(file, body);
  try {
    await moto.aws(['s3api', 'put-object', '--bucket', moto.bucket, '--key', key, '--body', file]);
  } finally {
    fs.rmSync(file, { force: true });
  }
}

/** Every file below `folder`, as relative paths. */
const filesIn = (folder) => fs.readdirSync(folder, { recursive: true }).filter((name) => fs.statSync(path.join(folder, name)).isFile()).sort();
const read = (relative) => fs.readFileSync(path.join(chosen, relative), 'utf8');

const dialogWindows = async () => (await listWindows()).filter((w) => w.mapped && w.pid === app.proc.pid && w.name !== 'Skiff');

/** Types `folder` into the shell's folder dialog and presses Enter, as a user does; resolves once it has closed. */
async function chooseFolder(folder) {
  const [dialog] = await waitFor(async () => {
    const windows = await dialogWindows();
    return windows.length > 0 && windows;
  }, { what: 'the folder dialog' });
  xdotool('windowfocus', '--sync', dialog.id, 'key', 'ctrl+a', 'type', '--delay', '10', folder);
  xdotool('windowfocus', '--sync', dialog.id, 'key', 'Return');
  await waitFor(async () => (await dialogWindows()).length === 0, { what: 'the folder dialog to take the folder and close' });
}

const rowNames = () => page().$$eval('.browse-row .browse-name', (cells) => cells.map((cell) => cell.textContent).sort());

async function openFolder(prefix, names) {
  await page().click('.nav-entry[data-route="/browse"]');
  await page().waitForSelector('.browse-crumb[data-prefix=""]');
  await page().click('.browse-crumb[data-prefix=""]');
  const link = await page().waitForSelector(`.browse-row[data-key="${prefix}"] .browse-folder-link`);
  await link.click();
  await waitFor(async () => JSON.stringify(await rowNames()) === JSON.stringify([...names].sort()), { what: `the rows of ${prefix}` });
}

/** Chooses the rows of `keys` (every row when none is given) and presses Download. */
async function downloadRows(keys) {
  if (keys === undefined) await page().click('.browse-check-all');
  else for (const key of keys) await page().click(`.browse-row[data-key="${key}"] .browse-check`);
  await page().click('.browse-download');
  await chooseFolder(chosen);
}

async function transferRow(key, kind) {
  await page().click('.nav-entry[data-route="/transfer"]');
  const row = await page().waitForSelector(`.download-row[data-key="${CSS_ESCAPE(key)}"][data-kind="${kind}"]`, { timeout: 20_000 });
  return row.evaluate((el) => el.querySelector('.transfer-status-text').textContent);
}
const CSS_ESCAPE = (text) => text.replace(/["\\]/g, '\\$&');

async function clearDownloads() {
  await page().click('.nav-entry[data-route="/transfer"]');
  await page().click('.download-clear');
  await waitFor(async () => (await page().$('.download-row')) === null, { what: 'the finished downloads cleared' });
}

/** The question shown for a file already there: its text and the box's label, with the focus where it opened. */
async function question() {
  const dialog = await page().waitForSelector('.modal-box .replace-dialog');
  return dialog.evaluate((el) => ({
    text: el.querySelector('.replace-question').textContent,
    box: el.querySelector('.replace-for-others')?.textContent ?? null,
    focused: document.activeElement?.className ?? '',
  }));
}

before(async () => {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'skiff-downloads-e2e-'));
  chosen = path.join(scratch, 'chosen');
  fs.mkdirSync(chosen);
  fs.writeFileSync(path.join(scratch, 'victim.txt'), VICTIM);
  moto = await startMoto();
  app = await launchOnMotoBucket(moto);
  // Enough ".." to reach the root from the chosen folder, then down into Skiff's home.
  escapeKey = `dl/${'../'.repeat(chosen.split('/').length + 2)}${app.home.slice(1)}/escape.txt`;
  for (const [key, body] of [
    ['dl/ok.txt', 'ok from the bucket'],
    ['dl/sub/inner.txt', 'inner from the bucket'],
    [escapeKey, 'escaped'],
    ['dl2/../victim.txt', 'from the bucket'],
  ])
    await put(key, body);
});

after(async () => {
  await app?.close();
  await moto?.stop();
  if (scratch) fs.rmSync(scratch, { recursive: true, force: true });
});

test('keys that would leave the chosen folder fail by name and write nothing outside it; a subfolder is made', async () => {
  await openFolder('dl/', ['..', 'sub', 'ok.txt']);
  await downloadRows();
  assert.equal(await transferRow('dl/ok.txt', 'success'), 'Saved');
  assert.equal(await transferRow('dl/sub/inner.txt', 'success'), 'Saved');
  assert.equal(
    await transferRow(escapeKey, 'error'),
    `Failed: “${escapeKey}” cannot be a file inside the chosen folder: a name in its path is empty, “.”, “..” or not allowed in file names`,
  );
  assert.deepEqual(filesIn(chosen), ['ok.txt', path.join('sub', 'inner.txt')]);
  assert.equal(read('sub/inner.txt'), 'inner from the bucket');

  // The "../" row of dl2/ stands for a key one folder above the chosen one.
  await openFolder('dl2/', ['..']);
  await downloadRows();
  assert.equal(
    await transferRow('dl2/../victim.txt', 'error'),
    'Failed: “dl2/../victim.txt” cannot be a file inside the chosen folder: a name in its path is empty, “.”, “..” or not allowed in file names',
  );
  assert.deepEqual(fs.readdirSync(scratch).sort(), ['chosen', 'victim.txt']);
  assert.equal(fs.readFileSync(path.join(scratch, 'victim.txt'), 'utf8'), VICTIM);
  assert.equal(fs.existsSync(path.join(app.home, 'escape.txt')), false, 'nothing written in the home folder');
  await clearDownloads();
});

test('a file already in the folder is replaced, kept beside or left alone only as the user answers', async () => {
  await put('dl/ok.txt', 'newer from the bucket');
  const artifacts = ensureArtifactsDir();

  // Skip, in Chinese; then Escape: both leave the file as it is.
  await page().evaluate(() => window.__SKIFF_APP__.appState.updateSettings({ locale: 'zh' }));
  await openFolder('dl/', ['..', 'sub', 'ok.txt']);
  await downloadRows(['dl/ok.txt']);
  assert.deepEqual(await question(), { text: '所选文件夹中已有“ok.txt”。', box: null, focused: 'button primary replace-keep' });
  await page().screenshot({ path: path.join(artifacts, 'download-replace-zh.png') });
  await page().click('.replace-skip');
  await page().evaluate(() => window.__SKIFF_APP__.appState.updateSettings({ locale: 'en' }));
  await openFolder('dl/', ['..', 'sub', 'ok.txt']);
  await downloadRows(['dl/ok.txt']);
  assert.equal((await question()).text, '“ok.txt” is already in the folder you chose.');
  await page().keyboard.press('Escape');

  // Keep both: the new bytes under the first free number, the old file as it was.
  await openFolder('dl/', ['..', 'sub', 'ok.txt']);
  await downloadRows(['dl/ok.txt']);
  await question();
  await page().click('.replace-keep');
  await waitFor(() => fs.existsSync(path.join(chosen, 'ok (2).txt')), { what: 'ok (2).txt', timeoutMs: 20_000 });
  assert.equal(await transferRow('dl/ok.txt', 'success'), 'Saved');
  assert.equal(read('ok (2).txt'), 'newer from the bucket');
  assert.equal(read('ok.txt'), 'ok from the bucket', 'neither Skip, Escape nor Keep both replaced it');

  // Two files in question: the answer with the box ticked holds for the other one too.
  await clearDownloads();
  await openFolder('dl/', ['..', 'sub', 'ok.txt']);
  await downloadRows(['dl/ok.txt', 'dl/sub/']);
  assert.equal((await question()).box, 'Do this for the other file');
  await page().screenshot({ path: path.join(artifacts, 'download-replace-en.png') });
  assert.deepEqual(await checkAccessibility(page(), 'download question', { within: '.modal-box' }), []);
  const stops = await tabWalk(page());
  assert.deepEqual(stops.map((stop) => stop?.inDialog), [true, true, true, true], 'the box and the three answers, nothing outside');
  await page().click('.replace-for-others input');
  await page().click('.replace-keep');
  await transferRow('dl/ok.txt', 'success');
  await transferRow('dl/sub/inner.txt', 'success');
  assert.equal(await page().$('.replace-dialog'), null, 'one question for both');
  assert.deepEqual(filesIn(chosen), ['ok (2).txt', 'ok (3).txt', 'ok.txt', path.join('sub', 'inner (2).txt'), path.join('sub', 'inner.txt')]);

  // Replace: the new bytes in the file itself.
  await clearDownloads();
  await openFolder('dl/', ['..', 'sub', 'ok.txt']);
  await downloadRows(['dl/ok.txt']);
  await question();
  await page().click('.replace-replace');
  assert.equal(await transferRow('dl/ok.txt', 'success'), 'Saved');
  assert.equal(read('ok.txt'), 'newer from the bucket');
  assert.equal(filesIn(chosen).length, 5, 'no other file made');
});
