// The window frame in the real executable: navigation in both layouts, the
// screens and the error page, the alert, the modal host, the colour schemes,
// and the local database as the page reaches it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { DEFAULT_SETTINGS, withTokenMade, launchSkiff, listWindows, waitFor, sleep, ensureArtifactsDir } from './harness.mjs';

let app;
let page;

before(async () => {
  app = await launchSkiff();
  page = app.page;
  await page.waitForFunction(() => window.__SKIFF_APP__ !== undefined);
});

after(async () => {
  await app?.close();
});

const screenshot = async (name) => {
  const file = path.join(ensureArtifactsDir(), name);
  await page.screenshot({ path: file });
  assert.ok(fs.statSync(file).size > 0);
};

// Resizes the native window, as a user dragging its edge would.
async function resizeWindow(width, height) {
  const [win] = await waitFor(async () => {
    const w = (await listWindows()).filter((x) => x.mapped && x.pid === app.proc.pid);
    return w.length ? w : null;
  }, { what: 'the Skiff window' });
  execFileSync('xdotool', ['windowsize', String(win.id), String(width), String(height)]);
  await page.waitForFunction((w) => window.innerWidth === w, { timeout: 10_000 }, width);
  await sleep(200); // let layout and transitions settle before measuring
}

const rect = (selector) => page.$eval(selector, (el) => {
  const r = el.getBoundingClientRect();
  return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
});

// Each navigation entry: its label, whether the label is visible, its box and its colour.
const navEntries = () => page.$$eval('.frame-nav .nav-entry', (els) => els.map((el) => {
  const label = el.querySelector('.nav-label');
  const r = el.getBoundingClientRect();
  const lr = label.getBoundingClientRect();
  return {
    route: el.dataset.route,
    label: label.textContent,
    labelVisible: lr.width > 1 && lr.height > 1,
    current: el.getAttribute('aria-current'),
    color: getComputedStyle(el).color,
    background: getComputedStyle(el).backgroundColor,
    left: r.left, top: r.top, width: r.width, height: r.height,
  };
}));

const toggle = () => page.$eval('.nav-toggle', (el) => ({
  label: el.getAttribute('aria-label'),
  visible: el.getBoundingClientRect().width > 0,
}));

const heading = () => page.$eval('.frame-main h1', (el) => el.textContent);
const state = (fn, ...args) => page.evaluate(fn, ...args);

test('the start page is the Upload screen inside the frame', async () => {
  assert.equal(await heading(), 'Upload');
  const entries = await navEntries();
  assert.deepEqual(entries.map((e) => [e.route, e.label, e.current]), [
    ['/', 'Upload', 'page'],
    ['/transfer', 'Transfer', null],
    ['/browse', 'Browse', null],
    ['/setting', 'Setting', null],
  ]);
  // Settings were read and record 1 written with the defaults.
  const stored = await waitFor(() => state(() => window.__SKIFF_APP__.db.settings.get()), { what: 'record 1' });
  assert.deepEqual(withTokenMade(stored), DEFAULT_SETTINGS);
});

test('from 48rem the navigation is a left column of 9rem that collapses to 3rem', async () => {
  await resizeWindow(1000, 700);
  const nav = await rect('.frame-nav');
  assert.deepEqual([nav.left, nav.top, nav.width, nav.height], [0, 0, 144, 700]);
  assert.equal((await rect('.frame-main')).left, 144);
  let entries = await navEntries();
  assert.ok(entries.every((e) => e.labelVisible && e.width >= 112), JSON.stringify(entries));
  assert.ok(entries[0].top < entries[1].top && entries[1].top < entries[2].top && entries[2].top < entries[3].top, 'entries stand one below the other');
  assert.deepEqual(await toggle(), { label: 'Collapse Sidebar', visible: true });
  // The current entry takes the cyan accent and a tinted background; the others do not.
  assert.equal(entries[0].color, 'rgb(11, 110, 136)');
  assert.notEqual(entries[0].background, 'rgba(0, 0, 0, 0)');
  assert.equal(entries[1].background, 'rgba(0, 0, 0, 0)');
  assert.notEqual(entries[1].color, entries[0].color);
  await screenshot('frame-1000.png');

  await page.click('.nav-toggle');
  await sleep(200);
  assert.equal((await rect('.frame-nav')).width, 48);
  entries = await navEntries();
  assert.ok(entries.every((e) => !e.labelVisible), 'collapsed entries show icons only');
  assert.deepEqual(entries.map((e) => e.label), ['Upload', 'Transfer', 'Browse', 'Setting'], 'labels stay for assistive technology');
  assert.deepEqual(await toggle(), { label: 'Expand Sidebar', visible: true });
  await waitFor(async () => (await state(() => window.__SKIFF_APP__.db.settings.get()))?.sidebarCollapsed === true,
    { what: 'the collapsed state stored' });
  await screenshot('frame-1000-collapsed.png');
});

test('below 48rem the navigation is a labelled bar along the bottom, whatever the collapse state', async () => {
  assert.equal(await state(() => window.__SKIFF_APP__.appState.appSetting.value.sidebarCollapsed), true);
  await resizeWindow(600, 700);
  const nav = await rect('.frame-nav');
  assert.deepEqual([nav.left, nav.width, nav.bottom, nav.height], [0, 600, 700, 72]);
  const entries = await navEntries();
  assert.ok(entries.every((e) => e.labelVisible), 'the bar is always labelled');
  assert.ok(entries[0].left < entries[1].left && entries[1].left < entries[2].left && entries[2].left < entries[3].left, 'entries side by side');
  const gaps = [entries[1].left - entries[0].left, entries[2].left - entries[1].left, entries[3].left - entries[2].left];
  assert.ok(Math.max(...gaps) - Math.min(...gaps) < 40, `entries spread evenly: ${gaps}`);
  assert.equal((await toggle()).visible, false);
  assert.equal(await page.$eval('.frame-main', (el) => getComputedStyle(el).marginBottom), '72px');
  await screenshot('frame-600.png');

  // The collapse state stays stored and shows again in the wide layout.
  assert.equal((await state(() => window.__SKIFF_APP__.db.settings.get())).sidebarCollapsed, true);
  await resizeWindow(1000, 700);
  assert.equal((await rect('.frame-nav')).width, 48);
  await page.click('.nav-toggle');
  await sleep(200);
  assert.equal((await rect('.frame-nav')).width, 144);
});

test('the entries lead to the four screens; an unknown route shows the error page in the frame', async () => {
  for (const [route, title] of [['/transfer', 'Transfer'], ['/browse', 'Browse'], ['/setting', 'Setting'], ['/', 'Upload']]) {
    await page.click(`.nav-entry[data-route="${route}"]`);
    await waitFor(async () => (await heading()) === title, { what: `the ${title} screen` });
    const current = (await navEntries()).filter((e) => e.current === 'page').map((e) => e.route);
    assert.deepEqual(current, [route]);
  }
  await state(() => window.__SKIFF_APP__.navigate('/nowhere'));
  await waitFor(async () => (await heading()) === '404', { what: 'the error page' });
  assert.equal(await page.$eval('.frame-main p', (el) => el.textContent), 'Not Found');
  assert.equal((await navEntries()).length, 4, 'the frame stays around the error page');
  await page.click('.nav-entry[data-route="/"]');
  await waitFor(async () => (await heading()) === 'Upload', { what: 'the Upload screen' });
});

test('a change of locale shows at once in the navigation and the screen', async () => {
  await state(() => window.__SKIFF_APP__.appState.updateSettings({ locale: 'zh' }));
  assert.deepEqual((await navEntries()).map((e) => e.label), ['上传', '传输', '浏览', '设置']);
  assert.equal(await heading(), '上传');
  assert.equal((await toggle()).label, '收起侧边栏');
  await screenshot('frame-1000-zh.png');
  await state(() => window.__SKIFF_APP__.appState.updateSettings({ locale: 'en' }));
  assert.equal(await heading(), 'Upload');
});

test('the alert shows each new text at the top and clears itself', async () => {
  const banner = () => page.$eval('.alert', (el) => ({
    text: el.textContent,
    shown: el.classList.contains('shown'),
    top: el.getBoundingClientRect().top,
    width: el.getBoundingClientRect().width,
  }));
  await state(() => window.__SKIFF_APP__.appState.showAlert('Copy Success'));
  await sleep(400); // past the 300 ms slide-in
  let now = await banner();
  assert.deepEqual([now.text, now.shown, now.top], ['Copy Success', true, 16]);
  await state(() => window.__SKIFF_APP__.appState.showAlert('a second alert whose text is far too long to fit in one line of the banner, so it is cut'));
  now = await banner();
  assert.equal(now.shown, true);
  assert.ok(now.width <= 384, `at most 24rem wide: ${now.width}`);
  await screenshot('alert.png');
  await waitFor(async () => !(await banner()).shown, { timeoutMs: 5000, what: 'the alert to clear' });
  assert.equal(await state(() => window.__SKIFF_APP__.appState.alertMessage.value), '');
});

test('the modal host: Escape and the backdrop close it, onClose runs once', async () => {
  const open = () => state(() => {
    window.__closed = (window.__closed ?? 0);
    window.__SKIFF_APP__.appState.openModal('A dialog');
  });
  const isOpen = () => page.$('.modal-box').then((el) => el !== null);

  await open();
  await state(() => { window.__SKIFF_APP__.appState.modal.onClose.value = () => { window.__closed += 1; }; });
  const box = await rect('.modal-box');
  assert.ok(Math.abs(box.left + box.width / 2 - 500) < 2 && box.bottom < 700, `centred from 40rem: ${JSON.stringify(box)}`);
  await screenshot('modal-1000.png');
  await page.keyboard.press('Escape');
  await waitFor(async () => !(await isOpen()), { what: 'Escape to close the modal' });
  assert.equal(await state(() => window.__closed), 1);
  assert.equal(await state(() => window.__SKIFF_APP__.appState.modal.children.value), null);

  // Without a new onClose, closing again calls nothing; a click inside does not close it.
  await open();
  await page.click('.modal-box');
  assert.equal(await isOpen(), true);
  await page.mouse.click(5, 5);
  await waitFor(async () => !(await isOpen()), { what: 'a backdrop click to close the modal' });
  assert.equal(await state(() => window.__closed), 1);

  // Below 40rem it is a sheet along the bottom edge, full width.
  await resizeWindow(600, 700);
  await open();
  const sheet = await rect('.modal-box');
  assert.deepEqual([sheet.left, sheet.width, sheet.bottom], [0, 600, 700]);
  await screenshot('modal-600.png');
  await state(() => window.__SKIFF_APP__.appState.closeModal());
  await waitFor(async () => !(await isOpen()), { what: 'closeModal to close the modal' });
  await resizeWindow(1000, 700);
});

test('light and dark follow the system scheme', async () => {
  const colours = () => page.evaluate(() => ({
    nav: getComputedStyle(document.querySelector('.frame-nav')).backgroundColor,
    page: getComputedStyle(document.querySelector('.frame')).backgroundColor,
  }));
  await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'light' }]);
  const light = await colours();
  await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'dark' }]);
  const dark = await colours();
  await screenshot('frame-1000-dark.png');
  await page.emulateMediaFeatures([]);
  assert.equal(light.nav, 'rgb(255, 255, 255)');
  assert.equal(dark.nav, 'rgb(30, 41, 59)');
  assert.notEqual(dark.page, light.page);
});

test('the local database through the page: ids never given twice, history newest first, secrets sealed', async () => {
  const secret = 'e2e-secret-Qx7-never-on-disk';
  const result = await state(async (secret) => {
    const { db } = window.__SKIFF_APP__;
    const bucket = (name) => ({ type: 'r2', bucketName: name, accountId: 'acc', accessKey: 'key', secretKey: secret, customDomain: '', s3Api: '' });
    const ids = [await db.buckets.put(bucket('one')), await db.buckets.put(bucket('two'))];
    await db.buckets.delete(2);
    ids.push(await db.buckets.put(bucket('three')));
    const edited = await db.buckets.get(1);
    ids.push(await db.buckets.put({ ...edited, bucketName: 'one-edited' }));
    const status = { error: { message: '上传失败', code: 'UPLOAD_ERROR' } };
    for (const [fileId, timestamp] of [['b', 10], ['a', 20], ['c', 10]]) {
      await db.history.put({ fileId, filename: fileId, url: `https://x/${fileId}`, status: fileId === 'a' ? status : 'success', timestamp });
    }
    return {
      ids,
      list: await db.buckets.list(),
      count: await db.history.count(),
      page: await db.history.page(1, 5),
      first: await db.history.page(0, 1),
    };
  }, secret);
  assert.deepEqual(result.ids, [1, 2, 3, 1]);
  assert.deepEqual(result.list.map((b) => [b.id, b.bucketName, b.secretKey]), [[1, 'one-edited', secret], [3, 'three', secret]]);
  assert.equal(result.count, 3);
  assert.deepEqual(result.page.map((r) => r.fileId), ['c', 'b']);
  assert.deepEqual(result.first[0].status, { error: { message: '上传失败', code: 'UPLOAD_ERROR' } });

  const folder = path.join(app.home, '.local', 'share', 'Skiff');
  const files = fs.readdirSync(folder).filter((f) => f.startsWith('AppDatabase.sqlite'));
  assert.ok(files.includes('AppDatabase.sqlite'), `database files: ${files}`);
  const onDisk = Buffer.concat(files.map((f) => fs.readFileSync(path.join(folder, f))));
  for (const form of [secret, Buffer.from(secret).toString('base64'), Buffer.from(secret).toString('hex')])
    assert.equal(onDisk.includes(form), false, `the secret is on disk as ${form}`);
  assert.equal(fs.statSync(path.join(folder, 'master.key')).mode & 0o777, 0o600);
});
