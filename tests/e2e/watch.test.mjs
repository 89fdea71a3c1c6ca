// Watched folders with the real executable and moto: a file written slowly
// goes up once, after it stopped growing, with the folder's name template;
// files that were there when watching began stay where they are; a restart
// sends nothing twice and catches up with what arrived while Skiff was closed;
// while the service cannot be reached (the tests' fault relay refusing
// connections) the folder pauses with a notice, and catches up after; a link
// to a file elsewhere goes only once the folder is set to follow links.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startMoto, startRelay, launchOnMotoBucket, makeHome, waitFor, sleep, ensureArtifactsDir } from './harness.mjs';

const OUTAGE_SECONDS = 15;
const CHUNK = 64 * 1024;
const CHUNKS = 8;

let moto;
let relay;
let home;
let folder;
let app;

const databaseFile = () => path.join(home, '.local', 'share', 'Skiff', 'AppDatabase.sqlite');
const sql = (query) => execFileSync('sqlite3', [databaseFile(), query], { encoding: 'utf8' }).trim();
const objects = async () =>
  Object.fromEntries(((await moto.aws(['s3api', 'list-objects-v2', '--bucket', moto.bucket]))?.Contents ?? []).map((o) => [o.Key, o.Size]));
const historyKeys = () =>
  app.page.evaluate(async () => (await window.__SKIFF_APP__.db.history.page(0, 100)).map((r) => r.filename));
// The page's history answers far quicker than the AWS CLI: waited on, then the bucket is read once.
const sentOnce = (key, timeoutMs = 30_000) =>
  waitFor(async () => (await historyKeys()).includes(key), { timeoutMs, what: `${key} in the history` });

const launch = () => launchOnMotoBucket(moto, { home, env: { AWS_ENDPOINT_URL_S3: relay.endpoint } });

async function watchFolder() {
  await app.page.evaluate(async (path) => {
    const { db, appState } = window.__SKIFF_APP__;
    const [bucket] = await db.buckets.list();
    appState.updateSettings({ watchedFolders: [{ path, bucketId: bucket.id, template: 'watched/{name}.{ext}' }] });
  }, folder);
  // Watching has begun once the folder's first files are remembered.
  await waitFor(() => sql("SELECT count(*) FROM watchedFolders") === '1', { what: 'watching to begin' });
}

before(async () => {
  home = makeHome();
  folder = fs.mkdtempSync(path.join(os.tmpdir(), 'skiff-watched-'));
  fs.writeFileSync(path.join(folder, 'before.txt'), 'here before watching began');
  moto = await startMoto();
  // Everything passes, but for the first upload of trouble.txt: then nothing answers for a while.
  relay = await startRelay(moto.port, [{ match: String.raw`^PUT /${moto.bucket}/watched/trouble\.txt`, action: 'outage', seconds: OUTAGE_SECONDS, times: 1 }], home);
  app = await launch();
});

after(async () => {
  await app?.close();
  await relay?.stop();
  await moto?.stop();
  fs.rmSync(home, { recursive: true, force: true });
  fs.rmSync(folder, { recursive: true, force: true });
});

test('a file written slowly goes up once, whole, after it stopped growing; files there before stay', async () => {
  await watchFolder();
  assert.equal(sql(`SELECT count(*) FROM watchedFiles WHERE path = '${path.join(folder, 'before.txt')}'`), '1');
  const slow = path.join(folder, 'slow.bin');
  const fd = fs.openSync(slow, 'w');
  for (let i = 0; i < CHUNKS; i += 1) {
    fs.writeSync(fd, Buffer.alloc(CHUNK, i));
    await sleep(600);
  }
  fs.closeSync(fd);
  await sentOnce('watched/slow.bin');
  assert.equal((await objects())['watched/slow.bin'], CHUNK * CHUNKS);
  await waitFor(() => sql("SELECT count(*) FROM watchedFiles WHERE path LIKE '%slow.bin'") === '1', { what: 'slow.bin remembered' });
  assert.deepEqual(Object.keys(await objects()).sort(), ['watched/slow.bin']);
  // Sent while it grew, it would have gone again once it changed.
  assert.deepEqual((await historyKeys()).filter((key) => key === 'watched/slow.bin'), ['watched/slow.bin']);
});

test('after a restart nothing goes twice, and what arrived while Skiff was closed goes up', async () => {
  await app.close();
  fs.writeFileSync(path.join(folder, 'meanwhile.txt'), 'written while Skiff was closed');
  app = await launch();
  await sentOnce('watched/meanwhile.txt');
  // A new file after it proves the watch is live; by then slow.bin would have been sent again.
  fs.writeFileSync(path.join(folder, 'later.txt'), 'written after the restart');
  await sentOnce('watched/later.txt');
  const keys = await historyKeys();
  assert.equal(keys.filter((key) => key === 'watched/slow.bin').length, 1, `history: ${keys}`);
  assert.deepEqual(Object.keys(await objects()).sort(), ['watched/later.txt', 'watched/meanwhile.txt', 'watched/slow.bin']);
});

test('while the service cannot be reached the folder pauses, says so, and catches up after', async () => {
  await app.page.click('.nav-entry[data-route="/transfer"]');
  fs.writeFileSync(path.join(folder, 'trouble.txt'), 'sent while the service is away');
  const notice = await app.page.waitForSelector('.watch-paused', { timeout: 60_000 });
  const text = await notice.evaluate((el) => el.textContent);
  assert.ok(text.includes(folder) && text.includes(moto.bucket), text);
  assert.equal((await objects())['watched/trouble.txt'], undefined);
  await waitFor(async () => (await objects())['watched/trouble.txt'] !== undefined, { timeoutMs: 90_000, intervalMs: 500, what: 'trouble.txt uploaded after the outage' });
  await app.page.waitForSelector('.watch-paused', { hidden: true });
  assert.ok(relay.requests().some((r) => r.action === 'outage'), 'the relay cut the first upload off');
});

test('a link to a private file elsewhere is left out and said once, until the folder follows links', async () => {
  const elsewhere = fs.mkdtempSync(path.join(os.tmpdir(), 'skiff-elsewhere-'));
  const secret = path.join(elsewhere, 'secret.txt');
  fs.writeFileSync(secret, 'private to its owner', { mode: 0o600 });
  fs.mkdirSync(path.join(elsewhere, 'inner'));
  fs.writeFileSync(path.join(elsewhere, 'inner', 'deep.txt'), 'in a folder elsewhere');
  const link = path.join(folder, 'linked.txt');
  try {
    fs.symlinkSync(secret, link);
    fs.symlinkSync(path.join(elsewhere, 'inner'), path.join(folder, 'inner'));
    fs.writeFileSync(path.join(folder, 'beside.txt'), 'a regular file beside the links');
    const said = () => app.stderr().split('\n').filter((line) => line.includes(link));
    await waitFor(() => said().length > 0, { what: 'the link said to be left out' });
    await sentOnce('watched/beside.txt');
    assert.deepEqual(said(), [`skiff: watched folder: ${link} is left out: it is a link to ${secret}, outside the folder`]);
    assert.deepEqual(Object.keys(await objects()).filter((key) => /linked|deep|inner/.test(key)), []);

    assert.ok(!(await historyKeys()).includes('watched/linked.txt'));

    // Settings → Watched folders: the folder's own switch.
    await app.page.evaluate(() => window.__SKIFF_APP__.navigate('/setting'));
    const follow = await app.page.waitForSelector(`.watched-folder[data-folder="${folder}"] .watched-follow-links`);
    assert.equal(await follow.evaluate((box) => box.checked), false, 'off for a folder stored before the setting');
    await follow.evaluate((box) => box.closest('.watched-folder').scrollIntoView());
    await follow.click();
    await app.page.screenshot({ path: path.join(ensureArtifactsDir(), 'watch-follow-links.png') });
    await sentOnce('watched/linked.txt');
    const got = path.join(home, 'linked-got.txt');
    await moto.aws(['s3api', 'get-object', '--bucket', moto.bucket, '--key', 'watched/linked.txt', got]);
    assert.equal(fs.readFileSync(got, 'utf8'), 'private to its owner');
    // Subfolders are not watched, whatever a link makes of them.
    assert.deepEqual(Object.keys(await objects()).filter((key) => /deep|inner/.test(key)), []);
  } finally {
    fs.rmSync(elsewhere, { recursive: true, force: true });
  }
});
