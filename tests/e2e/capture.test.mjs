// Capture to link with the real executable on Xvfb: the root window painted
// one colour (xsetroot) and a window of a known pattern above it (its own
// colour, its top-left quarter another); the captures land on a loopback moto
// and their pixels are read back. `skiff capture --region` grabs without
// asking; the global shortcut opens the overlay, driven with xdotool (a drag
// and Enter, a click on the window, Escape); on Wayland the desktop portal
// chooses, played here by portal-peer.py on the tests' private session bus.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { startMoto, launchOnMotoBucket, spawnGroup, stopGroup, waitFor, sleep, listWindows, skiffBin, ensureArtifactsDir } from './harness.mjs';
import { PYTHON, startDesktopBus } from './desktop-bus.mjs';
import { readPng, writePng } from './png.mjs';

const here = path.dirname(new URL(import.meta.url).pathname);
const ROOT = '#3366cc';
const WINDOW = { x: 940, y: 690, width: 240, height: 160, colour: '#cc2222', quarter: '#22aa44' };

let moto;
let app;
let desktop;
let dir;
let pattern;

const state = (fn, ...args) => app.page.evaluate(fn, ...args);
const xdotool = (...args) => execFileSync('xdotool', args.map(String), { timeout: 5000 });
const keys = async () => ((await moto.aws(['s3api', 'list-objects-v2', '--bucket', moto.bucket]))?.Contents ?? []).map((o) => o.Key);
const fetchObject = async (key) => {
  const file = path.join(dir, `got-${Date.now()}`);
  await moto.aws(['s3api', 'get-object', '--bucket', moto.bucket, '--key', key, file]);
  return fs.readFileSync(file);
};
const clipboardText = () => {
  try {
    return execFileSync('xclip', ['-selection', 'clipboard', '-o', '-t', 'UTF8_STRING'], { timeout: 2000 }).toString();
  } catch { return ''; }
};
const overlayShown = async () => (await listWindows()).some((w) => w.pid === app.proc.pid && w.name === 'Skiff capture' && w.mapped);

/** The colour the screen shows at (x, y): the pattern window above the painted root. */
function expected(x, y) {
  const inside = x >= WINDOW.x && x < WINDOW.x + WINDOW.width && y >= WINDOW.y && y < WINDOW.y + WINDOW.height;
  if (!inside) return ROOT;
  return x < WINDOW.x + WINDOW.width / 2 && y < WINDOW.y + WINDOW.height / 2 ? WINDOW.quarter : WINDOW.colour;
}

/** Every pixel of the picture is the screen's at `area` (x, y, width, height). */
function assertPixelsOf(png, area) {
  const picture = readPng(png);
  assert.deepEqual([picture.width, picture.height], [area.width, area.height]);
  const wrong = [];
  for (let y = 0; y < picture.height && wrong.length < 5; y++)
    for (let x = 0; x < picture.width && wrong.length < 5; x++) {
      const want = expected(area.x + x, area.y + y);
      if (picture.rgb(x, y) !== want) wrong.push(`(${x},${y}) ${picture.rgb(x, y)} != ${want}`);
    }
  assert.deepEqual(wrong, []);
}

/** Runs `skiff ARGS` as a second process on the window's data: { code, stdout, stderr }. */
function skiff(args, env = {}) {
  return new Promise((resolve) => {
    execFile(skiffBin, args, {
      timeout: 60_000,
      env: {
        ...Object.fromEntries(Object.entries(process.env).filter(([k]) => !k.startsWith('AWS_'))),
        HOME: app.home,
        XDG_DATA_HOME: path.join(app.home, '.local', 'share'),
        XDG_CONFIG_HOME: path.join(app.home, '.config'),
        XDG_CACHE_HOME: path.join(app.home, '.cache'),
        XDG_RUNTIME_DIR: path.join(app.home, 'runtime'),
        AWS_ENDPOINT_URL_S3: moto.endpoint,
        LANG: 'C.UTF-8',
        ...env,
      },
    }, (error, stdout, stderr) => resolve({ code: error ? error.code : 0, stdout, stderr }));
  });
}

/** The first key on moto that was not in `before`. */
const newKey = (before, what) =>
  waitFor(async () => (await keys()).find((k) => !before.includes(k)), { what, timeoutMs: 20_000 });

/** The shortcut, a click on the pattern window and Enter: the key of the capture that lands on moto. */
async function captureClickedWindow(what) {
  const before = await keys();
  xdotool('key', 'ctrl+alt+s');
  await waitFor(overlayShown, { what: 'the overlay' });
  xdotool('mousemove', WINDOW.x + 200, WINDOW.y + 120, 'click', 1);
  xdotool('key', 'Return');
  return newKey(before, what);
}

before(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'skiff-capture-'));
  desktop = await startDesktopBus();
  moto = await startMoto();
  app = await launchOnMotoBucket(moto, { env: { DBUS_SESSION_BUS_ADDRESS: desktop.busEnv.DBUS_SESSION_BUS_ADDRESS } });
  await state(() => window.__SKIFF_APP__.appState.updateSettings({ autoCopyLinks: true }));
  // The window out of the way of the pattern; the root keeps its colour while Skiff stays connected.
  const main = await waitFor(async () => (await listWindows()).find((w) => w.pid === app.proc.pid && w.name === 'Skiff' && w.mapped), { what: 'the window' });
  xdotool('windowmove', main.id, 0, 0);
  xdotool('windowsize', main.id, 800, 600);
  execFileSync('xsetroot', ['-solid', ROOT]);
  pattern = spawnGroup(PYTHON, [path.join(here, 'pattern-window.py'), WINDOW.x, WINDOW.y, WINDOW.width, WINDOW.height,
    `0x${WINDOW.colour.slice(1)}`, `0x${WINDOW.quarter.slice(1)}`].map(String), { stdio: ['pipe', 'pipe', 'inherit'] });
  await new Promise((resolve, reject) => {
    readline.createInterface({ input: pattern.stdout }).once('line', resolve);
    pattern.once('exit', () => reject(new Error('the pattern window did not show')));
  });
});

after(async () => {
  if (pattern) await stopGroup(pattern);
  await app?.close();
  await moto?.stop();
  await desktop?.stop();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

test('skiff capture --region uploads exactly those pixels, named by the default capture template, and prints the link', async () => {
  const area = { x: 900, y: 650, width: 320, height: 240 };
  const before = await keys();
  const run = await skiff(['capture', '--region', `${area.x},${area.y},${area.width},${area.height}`]);
  assert.equal(run.code, 0, run.stderr);
  const key = await newKey(before, 'the capture on moto');
  assert.match(key, /^shots\/\d{4}-\d{2}-\d{2}_\d{6}\.png$/);
  const lines = run.stdout.trim().split('\n');
  assert.equal(lines.length, 1, run.stdout);
  assert.ok(lines[0].includes(`/${moto.bucket}/${key}`), run.stdout);
  assertPixelsOf(await fetchObject(key), area);
});

test('captures made close together never share a key: two skiff capture at once, then the window\'s own', async () => {
  // A template without the time: every capture of it names the same key, as captures of one second do.
  const setTemplate = async (template) => {
    await state((template) => window.__SKIFF_APP__.appState.updateSettings({ captureNameTemplate: template }), template);
    await waitFor(() => state(async (template) => (await window.__SKIFF_APP__.db.settings.get())?.captureNameTemplate === template, template),
      { what: 'the template stored' });
  };
  await setTemplate('pair/{name}.{ext}');
  try {
    const areas = [{ x: 900, y: 650, width: 200, height: 150 }, { x: 20, y: 700, width: 120, height: 90 }];
    const runs = await Promise.all(areas.map((a) => skiff(['capture', '--region', `${a.x},${a.y},${a.width},${a.height}`])));
    const sent = runs.map((run) => {
      assert.equal(run.code, 0, run.stderr);
      const lines = run.stdout.trim().split('\n');
      assert.equal(lines.length, 1, run.stdout);
      return decodeURIComponent(new URL(lines[0]).pathname).slice(`/${moto.bucket}/`.length);
    });
    assert.deepEqual([...sent].sort(), ['pair/capture-2.png', 'pair/capture.png']);
    for (const [i, key] of sent.entries()) assertPixelsOf(await fetchObject(key), areas[i]);

    // The window's own capture takes the next number, not a replacement.
    const key = await captureClickedWindow('the window\'s capture on moto');
    assert.equal(key, 'pair/capture-3.png');
    assertPixelsOf(await fetchObject(key), { x: WINDOW.x, y: WINDOW.y, width: WINDOW.width, height: WINDOW.height });
    await waitFor(async () => !(await overlayShown()), { what: 'the overlay gone' });
  } finally {
    await setTemplate('shots/{year}-{month}-{day}_{hour}{minute}{second}.png');
  }
});

test('skiff capture --region applies the watermark and compression of Settings, as the window does', async () => {
  const marked = { captureNameTemplate: 'marked/{timestamp}.{ext}', imageCompress: true, imagePngMode: 'lossless',
    watermarkKind: 'text', watermarkText: 'SKIFF', watermarkColour: '#ff0000', watermarkOpacity: 100,
    watermarkFontSize: 40, watermarkPlace: 'centre', watermarkMinSize: 0 };
  await state((changes) => window.__SKIFF_APP__.appState.updateSettings(changes), marked);
  await waitFor(() => state(async (name) => (await window.__SKIFF_APP__.db.settings.get())?.watermarkText === name, 'SKIFF'),
    { what: 'the watermark stored' });
  try {
    const area = { x: 40, y: 40, width: 320, height: 240 };
    const before = await keys();
    const run = await skiff(['capture', '--region', `${area.x},${area.y},${area.width},${area.height}`]);
    assert.equal(run.code, 0, run.stderr);
    const key = await newKey(before, 'the marked capture on moto');
    assert.match(key, /^marked\/\d+\.png$/);
    const png = readPng(await fetchObject(key));
    assert.deepEqual([png.width, png.height], [area.width, area.height]);
    // The root is blue; the red text can only come from the watermark.
    let red = 0;
    for (let y = 0; y < png.height; y++)
      for (let x = 0; x < png.width; x++) if (png.rgb(x, y) === '#ff0000') red++;
    assert.ok(red > 50, `${red} red pixels of the watermark`);
  } finally {
    await state(() => window.__SKIFF_APP__.appState.updateSettings({
      captureNameTemplate: 'shots/{year}-{month}-{day}_{hour}{minute}{second}.png', imageCompress: false, watermarkKind: 'off' }));
  }
});

test('skiff capture refuses what it cannot take, with the exit status of nothing started', async () => {
  for (const [args, said] of [
    [['capture', '--region', '10,10,0,5'], /--region needs X,Y,WIDTH,HEIGHT/],
    [['capture', '--region', '1,2,3,4', '--screen', '1'], /not both/],
    [['capture', '--screen', '9'], /there is no screen 9 \(this desktop has 1\)/],
    [['capture', '--region', '5000,5000,10,10'], /the region 5000,5000,10,10 is outside the screens/],
  ]) {
    const run = await skiff(args);
    assert.equal(run.code, 2, `${args.join(' ')}: ${run.stderr}`);
    assert.match(run.stderr, said);
  }
});

test('the Capture settings show the shortcut registered; the shortcut opens the overlay, a drag and Enter upload the region and copy its link', async () => {
  await state(() => window.__SKIFF_APP__.navigate('/setting'));
  await app.page.waitForSelector('.capture-panel');
  assert.equal(await app.page.$eval('#capture-shortcut', (i) => i.value), 'Ctrl+Alt+S');
  await waitFor(() => state(() => window.__SKIFF_APP__ && document.querySelector('#capture-shortcut-problem')?.textContent === ''), { what: 'no shortcut problem' });
  assert.equal(await app.page.$('#capture-portal'), null, 'no portal sentence on X11');
  await app.page.$eval('.capture-panel', (panel) => panel.scrollIntoView());
  await app.page.screenshot({ path: path.join(ensureArtifactsDir(), 'capture-settings.png') });
  await state(() => window.__SKIFF_APP__.appState.updateSettings({ captureNameTemplate: 'drag/{timestamp}.{ext}' }));
  const before = await keys();
  const area = { x: 920, y: 670, width: 280, height: 200 };
  xdotool('mousemove', 20, 1000);
  const pressed = Date.now();
  xdotool('key', 'ctrl+alt+s');
  await waitFor(overlayShown, { what: 'the overlay', intervalMs: 20 });
  xdotool('mousemove', area.x, area.y, 'mousedown', 1);
  xdotool('mousemove', area.x + 100, area.y + 80);
  xdotool('mousemove', area.x + area.width, area.y + area.height, 'mouseup', 1);
  xdotool('key', 'Return');
  const link = await waitFor(() => clipboardText().includes(`/${moto.bucket}/drag/`) && clipboardText(), { what: 'the link on the clipboard', intervalMs: 20, timeoutMs: 20_000 });
  const took = Date.now() - pressed;
  console.log(`capture: shortcut press to link on the clipboard (with the overlay driven by xdotool): ${took} ms`);
  const key = await newKey(before, 'the capture on moto');
  assert.match(key, /^drag\/\d+\.png$/);
  assert.ok(link.includes(key));
  assertPixelsOf(await fetchObject(key), area);
  await waitFor(async () => !(await overlayShown()), { what: 'the overlay gone' });
});

test('a click on a window takes its rectangle; arrow keys nudge it, Shift+arrows resize it', async () => {
  await state(() => window.__SKIFF_APP__.appState.updateSettings({ captureNameTemplate: 'click/{timestamp}.{ext}' }));
  let key = await captureClickedWindow('the window on moto');
  assertPixelsOf(await fetchObject(key), { x: WINDOW.x, y: WINDOW.y, width: WINDOW.width, height: WINDOW.height });
  await waitFor(async () => !(await overlayShown()), { what: 'the overlay gone' });

  const before = await keys();
  xdotool('key', 'ctrl+alt+s');
  await waitFor(overlayShown, { what: 'the overlay' });
  xdotool('mousemove', WINDOW.x + 200, WINDOW.y + 120, 'click', 1);
  xdotool('key', 'Left', 'Left', 'Up', 'shift+Right', 'shift+Down', 'shift+Down');
  xdotool('key', 'Return');
  key = await newKey(before, 'the nudged window on moto');
  assertPixelsOf(await fetchObject(key), { x: WINDOW.x - 2, y: WINDOW.y - 1, width: WINDOW.width + 1, height: WINDOW.height + 2 });
  await waitFor(async () => !(await overlayShown()), { what: 'the overlay gone' });
});

test('Escape closes the overlay and uploads nothing', async () => {
  const before = await keys();
  xdotool('key', 'ctrl+alt+s');
  await waitFor(overlayShown, { what: 'the overlay' });
  xdotool('mousemove', 950, 700, 'mousedown', 1, 'mousemove', 1100, 800, 'mouseup', 1);
  xdotool('key', 'Escape');
  await waitFor(async () => !(await overlayShown()), { what: 'the overlay gone' });
  // The shortcut works again at once: the first capture has ended.
  xdotool('key', 'ctrl+alt+s');
  await waitFor(overlayShown, { what: 'the overlay again' });
  xdotool('key', 'Escape');
  await waitFor(async () => !(await overlayShown()), { what: 'the overlay gone again' });
  await sleep(500);
  assert.deepEqual(await keys(), before);
});

test('through the desktop portal: the stand-in portal\'s picture is uploaded and its link printed', async () => {
  const fixture = path.join(dir, 'portal.png');
  const colours = [['#ff0000', '#00ff00', '#123456'], ['#0000ff', '#ffffff', '#abcdef']];
  fs.writeFileSync(fixture, writePng(3, 2, (x, y) => colours[y][x]));
  const portal = spawnGroup(PYTHON, [path.join(here, 'portal-peer.py'), fixture], { env: desktop.busEnv, stdio: ['ignore', 'pipe', 'inherit'] });
  const heard = [];
  readline.createInterface({ input: portal.stdout }).on('line', (line) => heard.push(JSON.parse(line)));
  try {
    await waitFor(() => heard.some((e) => e.event === 'ready'), { what: 'the stand-in portal' });
    const before = await keys();
    // --bucket: this run's own capture, not handed to the running Skiff.
    const run = await skiff(['capture', '--bucket', moto.bucket], {
      SKIFF_CAPTURE_PORTAL: '1', DBUS_SESSION_BUS_ADDRESS: desktop.busEnv.DBUS_SESSION_BUS_ADDRESS,
    });
    assert.equal(run.code, 0, run.stderr);
    const call = heard.find((e) => e.event === 'screenshot');
    assert.equal(call.options.interactive, true);
    assert.match(call.options.handle_token, /^skiff_capture_\d+$/);
    const key = await newKey(before, 'the portal capture on moto');
    assert.ok(run.stdout.includes(`/${moto.bucket}/${key}`), run.stdout);
    const got = readPng(await fetchObject(key));
    assert.deepEqual([got.width, got.height], [3, 2]);
    assert.deepEqual([0, 1].map((y) => [0, 1, 2].map((x) => got.rgb(x, y))), colours);
  } finally {
    await stopGroup(portal);
  }
});
