// What outlives the program: the settings record across a normal close, a
// history record across a kill, and the final event of an upload.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import {
  DEFAULT_SETTINGS, withTokenMade, launchSkiff, makeHome, startMoto, invoke, listWindows, requestWindowClose, waitFor, delay,
} from './harness.mjs';

const homes = [];
after(() => {
  for (const home of homes) fs.rmSync(home, { recursive: true, force: true });
});

async function launchOn(home, options = {}) {
  const app = await launchSkiff({ home, ...options });
  await app.page.waitForFunction(() => window.__SKIFF_APP__ !== undefined);
  return app;
}

const storedSettings = (app) => app.page.evaluate(() => window.__SKIFF_APP__.db.settings.get());
const navLabels = (app) => app.page.$$eval('.nav-entry .nav-label', (els) => els.map((el) => el.textContent));

// Closes the window the way a window manager does and waits for the process to end.
async function closeWindow(app) {
  const [win] = (await listWindows()).filter((w) => w.mapped && w.pid === app.proc.pid);
  assert.ok(win, 'the Skiff window');
  await requestWindowClose(win.id);
  const end = await Promise.race([app.proc.exited, delay(15_000, 'timeout')]);
  assert.notEqual(end, 'timeout', 'Skiff did not exit after its window was closed');
  assert.equal(end.code, 0);
  await app.close();
}

test('the collapsed column and the language survive a restart and are not overwritten by defaults', async () => {
  const home = makeHome();
  homes.push(home);
  const first = await launchOn(home);
  await waitFor(async () => (await storedSettings(first))?.locale === 'en', { what: 'the first settings record' });
  await first.page.click('.nav-toggle');
  await first.page.evaluate(() => window.__SKIFF_APP__.appState.updateSettings({ locale: 'zh' }));
  assert.deepEqual(await navLabels(first), ['上传', '传输', '浏览', '设置']);
  await closeWindow(first);

  const second = await launchOn(home);
  try {
    // The frame shows itself only once the stored settings are in force: no flash of the defaults.
    await second.page.waitForSelector('.frame:not(.unsettled)', { timeout: 10_000 });
    assert.deepEqual(await navLabels(second), ['上传', '传输', '浏览', '设置']);
    assert.equal(await second.page.$eval('.frame-nav', (el) => el.getBoundingClientRect().width), 48);
    assert.equal(await second.page.$eval('.nav-toggle', (el) => el.getAttribute('aria-label')), '展开侧边栏');
    assert.deepEqual(withTokenMade(await storedSettings(second)), { ...DEFAULT_SETTINGS, sidebarCollapsed: true, locale: 'zh' });
  } finally {
    await second.close();
  }
});

test('a history record written just before a kill is there after the restart; the progress map starts empty', async () => {
  const home = makeHome();
  homes.push(home);
  const first = await launchOn(home);
  const record = {
    fileId: 'kill-1', filename: 'notes.txt', url: 'https://files.example.com/notes.txt',
    status: { error: { message: 'Network error', code: 'UPLOAD_ERROR' } }, timestamp: 1_700_000_123,
  };
  await first.page.evaluate((r) => window.__SKIFF_APP__.db.history.put(r), record);
  process.kill(-first.proc.pid, 'SIGKILL');
  await first.proc.exited;
  await first.close();

  const second = await launchOn(home);
  try {
    const after = await second.page.evaluate(async () => ({
      page: await window.__SKIFF_APP__.db.history.page(0, 20),
      running: window.__SKIFF_APP__.appState.progress.value.size,
    }));
    assert.deepEqual(after, { page: [record], running: 0 });
  } finally {
    await second.close();
  }
});

test("an upload's final event lands in the history and leaves the progress map", async (t) => {
  const moto = await startMoto();
  const app = await launchSkiff({ env: { AWS_ENDPOINT_URL_S3: moto.endpoint } });
  try {
    await app.page.waitForFunction(() => window.__SKIFF_APP__ !== undefined);
    const res = await invoke(app.page, 'r2_upload', {
      bucketName: moto.bucket, accountId: 'acc', accessKey: moto.accessKey, secretKey: moto.secretKey,
      files: [{ id: 'e2e-history-1', type: 'text', source: { fileContent: 'hello history' }, remoteFilename: 'history/hello.txt' }],
    });
    if (!res.ok && /not available/.test(res.error)) {
      t.skip(`the engine does not upload yet: ${res.error}`);
      return;
    }
    assert.equal(res.ok, true, JSON.stringify(res));
    const history = await waitFor(async () => {
      const page = await app.page.evaluate(() => window.__SKIFF_APP__.db.history.page(0, 20));
      return page.length ? page : null;
    }, { timeoutMs: 30_000, what: 'the history record' });
    assert.equal(history.length, 1);
    assert.equal(history[0].fileId, 'e2e-history-1');
    assert.equal(history[0].filename, 'history/hello.txt');
    assert.equal(history[0].status, 'success', JSON.stringify(history[0]));
    assert.equal(await app.page.evaluate(() => window.__SKIFF_APP__.appState.progress.value.size), 0);
    const stored = await moto.aws(['s3api', 'head-object', '--bucket', moto.bucket, '--key', 'history/hello.txt']);
    assert.equal(stored.ContentLength, 'hello history'.length);
  } finally {
    await app.close();
    await moto.stop();
  }
});
