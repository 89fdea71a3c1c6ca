// One Skiff per user and data folder, with the real executable: a second
// start shows and raises the running window (also out of the tray) and ends
// at once; files opened with Skiff and `upload --notify` go to the running
// Skiff's uploads, or with none running are uploaded by the command itself,
// which tells the desktop; a killed Skiff's socket and lock stop nothing; a
// prepared picture of a running upload survives every other start.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import {
  startMoto, launchSkiff, launchOnMotoBucket, makeHome, skiffBin, spawnGroup, stopGroup, waitFor, sleep, delay,
  listWindows, requestWindowClose,
} from './harness.mjs';
import { startDesktopBus } from './desktop-bus.mjs';

let moto;
let desktop;
let dir;
let home; // kept across launches: the profile of the first three tests
let app;

const homeEnv = (profile) => ({
  HOME: profile,
  XDG_DATA_HOME: path.join(profile, '.local', 'share'),
  XDG_CONFIG_HOME: path.join(profile, '.config'),
  XDG_CACHE_HOME: path.join(profile, '.cache'),
  XDG_RUNTIME_DIR: path.join(profile, 'runtime'),
});

/** Starts Skiff again on `profile`: { code, ms, stdout, stderr }; a start that stays is stopped after `limitMs`. */
async function startAgain(profile, args = [], { env = {}, limitMs = 30_000 } = {}) {
  const started = Date.now();
  const proc = spawnGroup(skiffBin, args, {
    cwd: dir,
    env: {
      ...Object.fromEntries(Object.entries(process.env).filter(([k]) => !k.startsWith('AWS_'))),
      ...homeEnv(profile),
      DBUS_SESSION_BUS_ADDRESS: desktop.busEnv.DBUS_SESSION_BUS_ADDRESS,
      LANG: 'C.UTF-8', LC_ALL: '', LC_MESSAGES: '',
      QTWEBENGINE_DISABLE_SANDBOX: '1',
      QTWEBENGINE_CHROMIUM_FLAGS: '--disable-gpu --no-sandbox',
      ...env,
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stdout = '';
  let stderr = '';
  proc.stdout.on('data', (d) => { stdout += d; });
  proc.stderr.on('data', (d) => { stderr += d; });
  const ended = await Promise.race([proc.exited, delay(limitMs, null)]);
  const ms = Date.now() - started;
  await stopGroup(proc);
  return { code: ended ? ended.code : 'still running', ms, stdout, stderr };
}

const history = (page) => page.evaluate(() => window.__SKIFF_APP__.db.history.page(0, 50));
const stored = async () => ((await moto.aws(['s3api', 'list-objects-v2', '--bucket', moto.bucket]))?.Contents ?? []).map((o) => o.Key);
const mainWindow = async (of = app) => (await listWindows()).find((w) => w.pid === of.proc.pid && w.name === 'Skiff');
const skiffWindows = async () => (await listWindows()).filter((w) => w.mapped && w.name === 'Skiff');
const onMoto = (key) => waitFor(async () => (await stored()).includes(key), { what: `${key} on moto`, timeoutMs: 30_000 });
const socketsIn = (profile) => fs.readdirSync(path.join(profile, 'runtime')).filter((name) => name.startsWith('skiff-'));
// Prepared pictures of every process: the files in the folders under …/images.
const preparedIn = (cache) => {
  const images = path.join(cache, 'Skiff', 'images');
  if (!fs.existsSync(images)) return [];
  return fs.readdirSync(images, { withFileTypes: true }).filter((e) => e.isDirectory())
    .flatMap((e) => fs.readdirSync(path.join(images, e.name)).map((name) => path.join(images, e.name, name)));
};

before(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'skiff-single-'));
  for (const name of ['opened.txt', 'handed.txt', 'alone.txt']) fs.writeFileSync(path.join(dir, name), `${name}\n`);
  desktop = await startDesktopBus();
  moto = await startMoto();
  home = makeHome();
  app = await launchOnMotoBucket(moto, { home, env: { DBUS_SESSION_BUS_ADDRESS: desktop.busEnv.DBUS_SESSION_BUS_ADDRESS } });
  await waitFor(() => desktop.heard.find((e) => e.event === 'item'), { what: 'the tray item', timeoutMs: 20_000 });
});

after(async () => {
  await app?.close();
  await moto?.stop();
  await desktop?.stop();
  if (home) fs.rmSync(home, { recursive: true, force: true });
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

test('a second start raises the running window, shows it out of the tray, and ends at once with 0', async (t) => {
  // Another program's window over Skiff's.
  const cover = spawnGroup('xmessage', ['-geometry', '900x700+0+0', 'in front'], { stdio: 'ignore' });
  try {
    // Bottom to top, as the X server stacks them.
    const order = async () => (await listWindows()).filter((w) => w.mapped).map((w) => (w.pid === app.proc.pid ? 'skiff' : w.name));
    await waitFor(async () => (await order()).at(-1) === 'xmessage', { what: 'the other window on top' });
    const second = await startAgain(home);
    t.diagnostic(`second start ended after ${second.ms} ms`);
    assert.equal(second.code, 0, second.stderr);
    // A figure, not a speed limit: the second start never opens its web view.
    assert.ok(second.ms < 5000, `${second.ms} ms`);
    await waitFor(async () => (await order()).at(-1) === 'skiff', { what: 'Skiff\'s window on top' });
    assert.deepEqual((await skiffWindows()).map((w) => w.pid), [app.proc.pid], 'one Skiff window');
  } finally {
    await stopGroup(cover);
  }

  await requestWindowClose((await mainWindow()).id);
  await waitFor(async () => (await mainWindow())?.mapped === false, { what: 'the window in the tray' });
  const again = await startAgain(home);
  assert.equal(again.code, 0, again.stderr);
  await waitFor(async () => (await mainWindow())?.mapped === true, { what: 'the window shown again' });
  assert.ok(app.alive());
  assert.equal(desktop.heard.filter((e) => e.event === 'item').length, 1, 'one tray icon');
});

test('files opened with Skiff and upload --notify go to the running Skiff\'s uploads and history', async () => {
  await requestWindowClose((await mainWindow()).id);
  await waitFor(async () => (await mainWindow())?.mapped === false, { what: 'the window in the tray' });
  const before = desktop.notices().length;

  const opened = await startAgain(home, [path.join(dir, 'opened.txt')]);
  assert.equal(opened.code, 0, opened.stderr);
  await onMoto('opened.txt');
  const notice = await waitFor(() => desktop.notices()[before], { what: 'the running Skiff\'s notification' });
  assert.equal(notice.body, '1 uploaded');

  // A relative path means the launcher's folder, not the running Skiff's.
  const handed = await startAgain(home, ['upload', '--notify', 'handed.txt']);
  assert.equal(handed.code, 0, handed.stderr);
  assert.equal(handed.stdout, '', 'the links are the running Skiff\'s');
  await onMoto('handed.txt');
  const records = await waitFor(async () => {
    const mine = (await history(app.page)).filter((r) => ['opened.txt', 'handed.txt'].includes(r.filename));
    return mine.length === 2 && mine;
  }, { what: 'both in the history' });
  assert.ok(records.every((r) => r.status === 'success'));
  assert.equal(await app.page.evaluate(() => window.__SKIFF_APP__.appState.files.value.length), 0, 'nothing left queued');
  assert.equal((await mainWindow()).mapped, false, 'the window stayed in the tray');
});

test('with no Skiff running, upload --notify uploads by itself and tells the desktop', async () => {
  // Killed as a crash ends it: its socket and lock stay behind.
  process.kill(-app.proc.pid, 'SIGKILL');
  await app.proc.exited;
  await app.close();
  app = null;
  assert.equal(socketsIn(home).length, 2, 'socket and lock left');
  const before = desktop.notices().length;

  const alone = await startAgain(home, ['upload', '--notify', 'alone.txt'], { env: { AWS_ENDPOINT_URL_S3: moto.endpoint } });
  assert.equal(alone.code, 0, alone.stderr);
  assert.match(alone.stdout, /alone\.txt/);
  await onMoto('alone.txt');
  const told = await waitFor(() => desktop.notices()[before], { what: 'the notification' });
  assert.deepEqual([told.summary, told.body], ['Skiff', '1 uploaded; the links are in Skiff\'s history']);

  const missing = await startAgain(home, ['upload', '--notify', 'missing.txt'], { env: { AWS_ENDPOINT_URL_S3: moto.endpoint } });
  assert.equal(missing.code, 1);
  const failed = await waitFor(() => desktop.notices()[before + 1], { what: 'the failure notification' });
  assert.match(failed.body, /^failed: missing\.txt: ./);
});

test('the socket and lock of a killed Skiff do not stop the next start, which clears its work folder', async () => {
  const images = path.join(home, '.cache', 'Skiff', 'images');
  const killedFolders = fs.readdirSync(images);
  assert.equal(killedFolders.length, 2, 'the killed Skiff\'s folder and lock');
  app = await launchSkiff({ home, env: { DBUS_SESSION_BUS_ADDRESS: desktop.busEnv.DBUS_SESSION_BUS_ADDRESS } });
  const records = await history(app.page);
  assert.ok(records.some((r) => r.filename === 'alone.txt'), 'the same profile');
  const second = await startAgain(home);
  assert.equal(second.code, 0, second.stderr);
  const now = fs.readdirSync(images);
  assert.equal(now.length, 2);
  assert.ok(killedFolders.every((name) => !now.includes(name)), 'the killed Skiff\'s folder is gone');
});

test('a prepared picture an upload is reading survives a second start and another profile\'s start', async () => {
  // A service that takes connections and never answers: the upload stays under way.
  const silent = net.createServer((socket) => socket.on('error', () => {}));
  await new Promise((resolve) => silent.listen(0, '127.0.0.1', resolve));
  const stalled = { endpoint: `http://127.0.0.1:${silent.address().port}`, accessKey: 'k', secretKey: 's', bucket: 'stalled' };
  const first = await launchOnMotoBucket(stalled);
  let other;
  try {
    const photo = path.join(dir, 'photo.png');
    fs.writeFileSync(photo, await first.page.evaluate(() => {
      const canvas = Object.assign(document.createElement('canvas'), { width: 64, height: 64 });
      canvas.getContext('2d').fillRect(0, 0, 32, 32);
      return canvas.toDataURL('image/png').split(',')[1];
    }), 'base64');
    await first.page.evaluate((photo) => {
      const { appState } = window.__SKIFF_APP__;
      appState.updateSettings({ imageConvertWebp: true, imageWebpQuality: 80 });
      appState.files.value = [{ id: 'photo', type: 'file', source: { filePath: photo }, remoteFilename: 'photo.png', remoteFilenamePrefix: '' }];
    }, photo);
    await first.page.waitForSelector('.queue-row');
    await first.page.click('.queue-toolbar .button.primary');
    const cache = path.join(first.home, '.cache');
    const [prepared] = await waitFor(() => preparedIn(cache).length > 0 && preparedIn(cache), { what: 'the prepared copy' });

    const second = await startAgain(first.home);
    assert.equal(second.code, 0, second.stderr);
    // Another data folder on the same cache is a Skiff of its own, with its own folder there.
    other = await launchSkiff({ env: { XDG_CACHE_HOME: cache } });
    await waitFor(() => preparedIn(cache).length === 1 && fs.readdirSync(path.dirname(path.dirname(prepared))).length === 4,
      { what: 'the other Skiff\'s folder beside the first\'s' });
    assert.ok(fs.existsSync(prepared), 'the prepared copy is still there');
    assert.ok(first.alive() && other.alive());
  } finally {
    await other?.close();
    await first.close();
    silent.close();
  }
});
