// The Settings screen in the real program: adding a bucket from its S3 API
// URL and checking it against moto with authentication, editing it, the
// default bucket, and the language switching at once and across a restart.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {
  launchSkiff, makeHome, startMoto, freePort, waitFor, ensureArtifactsDir,
} from './harness.mjs';

const homes = [];
after(() => {
  for (const home of homes) fs.rmSync(home, { recursive: true, force: true });
});

async function launchOn(home, env) {
  const app = await launchSkiff({ home, env });
  await app.page.waitForSelector('.frame:not(.unsettled)', { timeout: 10_000 });
  return app;
}

async function openSettings(page) {
  await page.click('.nav-entry[data-route="/setting"]');
  await page.waitForSelector('.settings-page');
}

const textOf = (page, sel) => page.$eval(sel, (el) => el.textContent);
const textsOf = (page, sel) => page.$$eval(sel, (els) => els.map((el) => el.textContent));
const valueOf = (page, name) => page.$eval(`.bucket-dialog input[name="${name}"]`, (el) => el.value);
const fieldLabels = (page) => textsOf(page, '.bucket-form-view .float-field label');
const navLabels = (page) => textsOf(page, '.nav-entry .nav-label');
const rows = (page) => page.$$eval('.bucket-row', (els) => els.map((el) => ({
  id: Number(el.dataset.id),
  lines: [...el.querySelectorAll('.bucket-line')].map((l) => l.textContent),
  marker: el.querySelector('.bucket-default')?.textContent ?? null,
  setDefault: el.querySelector('.bucket-set-default')?.textContent ?? null,
})));
const storedBuckets = (page) => page.evaluate(() => window.__SKIFF_APP__.db.buckets.list());
const dialogOpen = (page) => page.$('.modal-backdrop').then((el) => el !== null);

/** Replaces the text of a dialog field the way a user does: select all, then type or paste. */
async function fill(page, name, text, { paste = false } = {}) {
  await page.click(`.bucket-dialog input[name="${name}"]`);
  await page.keyboard.down('Control');
  await page.keyboard.press('KeyA');
  await page.keyboard.up('Control');
  await page.keyboard.press('Backspace');
  if (paste) await page.keyboard.sendCharacter(text); // one insertion, like a paste
  else await page.keyboard.type(text);
}

async function pickLanguage(page, value) {
  await page.click('.lang-select-button');
  const option = `.lang-select-list [role="option"][data-value="${value}"]`;
  await page.waitForSelector(option);
  await page.click(option);
}

/** The dialog alone, or the whole window when no dialog is open. */
async function shot(page, name) {
  const box = await page.$('.modal-box');
  const file = path.join(ensureArtifactsDir(), name);
  await (box ? box.screenshot({ path: file }) : page.screenshot({ path: file }));
}

test('add a bucket from its S3 API URL, check it against the service, save, edit; 中文 at once and after a restart', async () => {
  const moto = await startMoto({ auth: true });
  const home = makeHome();
  homes.push(home);
  const env = { AWS_ENDPOINT_URL_S3: moto.endpoint };
  let app = await launchOn(home, env);
  try {
    const { page } = app;
    await openSettings(page);
    assert.equal(await textOf(page, '.settings-page h1'), 'Setting');
    assert.equal(await textOf(page, '.language-label'), 'Language');
    assert.equal(await textOf(page, '.lang-select-button'), 'Select language');
    assert.equal(await textOf(page, '.buckets-panel h2'), 'Buckets');
    assert.deepEqual(await rows(page), []);

    await page.click('.buckets-add');
    await page.waitForSelector('.bucket-form-view');
    assert.equal(await textOf(page, '.bucket-form-view .dialog-title'), 'Add Cloudflare R2 Bucket');
    assert.deepEqual(await fieldLabels(page),
      ['S3 API', 'Bucket Name*', 'Account ID*', 'Access Key*', 'Secret Key*', 'Public URL', 'Name Template']);
    assert.equal(await page.$eval('input[name="secretKey"]', (el) => el.type), 'password');
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('name')), 's3Api');

    // A wrong URL marks the field; pasting the right one ends that and fills both fields.
    await fill(page, 's3Api', 'http://abc123.r2.cloudflarestorage.com/x', { paste: true });
    assert.equal(await textOf(page, '.float-field.invalid label'), 'Invalid S3 API format, please refer to help');
    const s3Api = `https://ABC123.r2.cloudflarestorage.com/${moto.bucket}`;
    await fill(page, 's3Api', s3Api, { paste: true });
    assert.equal(await page.$('.float-field.invalid'), null);
    assert.equal(await valueOf(page, 'bucketName'), moto.bucket);
    assert.equal(await valueOf(page, 'accountId'), 'abc123');

    await fill(page, 'accessKey', moto.accessKey);
    await fill(page, 'secretKey', `${moto.secretKey}-wrong`);
    // Every look of the Check button while it runs.
    await page.evaluate(() => {
      const seen = (window.__checkLooks = []);
      const record = () => {
        const b = document.querySelector('.bucket-check');
        if (b) seen.push(`${b.textContent}${b.disabled ? ' (disabled)' : ''}`);
      };
      new MutationObserver(record).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
    });
    await page.click('.bucket-check');
    await page.waitForSelector('.bucket-check-error');
    assert.equal(await textOf(page, '.bucket-check-error'), 'service error');
    // The check goes on a moment after its error shows, to find a plainer word for it; then Check comes back.
    await waitFor(async () => (await textOf(page, '.bucket-check')) === 'Check', { what: 'the check to end' });
    assert.equal(await page.$('.bucket-save'), null);
    assert.ok((await page.evaluate(() => window.__checkLooks)).includes('Checking... (disabled)'));

    await fill(page, 'secretKey', moto.secretKey);
    await page.click('.bucket-check');
    await page.waitForSelector('.bucket-save');
    assert.equal(await textOf(page, '.alert.shown'), 'success');
    assert.equal(await page.$('.bucket-check-error'), null);
    assert.equal(await page.$('.bucket-check'), null);
    await shot(page, 'settings-dialog-form-en.png');

    // The help view and back: the form keeps its contents.
    await page.click('.bucket-help');
    await page.waitForSelector('.guide h1');
    assert.equal(await textOf(page, '.bucket-help-view .dialog-title'), 'How to use');
    assert.equal(await textOf(page, '.guide h1'), 'Cloudflare R2 Configuration Guide');
    assert.deepEqual(await page.$$eval('.guide *', (els) => els.filter((el) =>
      el.tagName === 'SCRIPT' || el.tagName === 'A' || [...el.attributes].some((a) => /^on/i.test(a.name))).length), 0);
    await shot(page, 'settings-dialog-help-en.png');
    await page.click('.bucket-back');
    await page.waitForSelector('.bucket-form-view');
    assert.equal(await valueOf(page, 'bucketName'), moto.bucket);
    assert.ok(await page.$('.bucket-save'));

    await page.click('.bucket-save');
    await waitFor(async () => !(await dialogOpen(page)), { what: 'the dialog to close after Save' });
    await waitFor(async () => (await rows(page))[0]?.marker, { what: 'the default marker' });
    assert.deepEqual(await rows(page), [
      { id: 1, lines: [`Bucket: ${moto.bucket}`, 'Account ID: abc123', 'No public URL: links are temporary, valid for 7 days'], marker: 'Default Bucket', setDefault: null },
    ]);
    const record = {
      id: 1, type: 'r2', bucketName: moto.bucket, accountId: 'abc123', accessKey: moto.accessKey,
      secretKey: moto.secretKey, customDomain: '', s3Api,
    };
    assert.deepEqual(await storedBuckets(page), [record]);

    // Edit: the stored record in the form, a new check, the same id and marker after Save.
    await page.click('.bucket-row[data-id="1"] .bucket-edit');
    await waitFor(async () => (await valueOf(page, 'bucketName')) === moto.bucket, { what: 'the stored record in the form' });
    assert.equal(await valueOf(page, 's3Api'), s3Api);
    assert.equal(await valueOf(page, 'secretKey'), moto.secretKey);
    assert.equal(await textOf(page, '.bucket-form-view .dialog-title'), 'Add Cloudflare R2 Bucket');
    await fill(page, 'customDomain', 'https://files.example.com');
    await page.click('.bucket-check');
    await page.waitForSelector('.bucket-save');
    await page.click('.bucket-save');
    await waitFor(async () => !(await dialogOpen(page)), { what: 'the dialog to close after Save' });
    await waitFor(async () => (await storedBuckets(page))[0]?.customDomain === 'https://files.example.com',
      { what: 'the edited record' });
    assert.deepEqual(await storedBuckets(page), [{ ...record, customDomain: 'https://files.example.com' }]);
    assert.deepEqual((await rows(page)).map((r) => [r.id, r.marker]), [[1, 'Default Bucket']]);
    await shot(page, 'settings-page-en.png');

    // About Skiff, last on the page: the build's version and license and every row of the table.
    const repoFile = (name) => fs.readFileSync(new URL(`../../${name}`, import.meta.url), 'utf8');
    const components = repoFile('resources/third_party.tsv').split('\n').filter((l) => /^[a-z]+\t/.test(l));
    const version = /project\(skiff VERSION (\S+)/.exec(repoFile('CMakeLists.txt'))[1];
    assert.equal(await page.$eval('.settings-content', (el) => el.lastElementChild.className), 'panel about-panel');
    // The list beside the content names every section, in the content's order, by its heading.
    assert.deepEqual(await textsOf(page, '.settings-sections a'), await textsOf(page, '.settings-content .panel h2'));
    assert.equal(await textOf(page, '.about-panel h2'), 'About Skiff');
    assert.equal(await textOf(page, '.about-version'), version);
    assert.equal(await textOf(page, '.about-license'), 'GPL-3.0-or-later');
    assert.equal(await textOf(page, '.about-components summary'), `Third-party components (${components.length})`);
    assert.equal(await page.$eval('.about-components', (el) => el.open), false);
    await page.click('.about-components summary');
    assert.deepEqual(await textsOf(page, '.about-component td:first-child'), components.map((l) => l.split('\t')[1]));
    // Its entry in the list brings the panel into view, marks itself current and puts the focus on the heading.
    await page.click('.settings-sections a[data-section="about-heading"]');
    await waitFor(() => page.$eval('.settings-sections a[data-section="about-heading"]',
      (el) => el.getAttribute('aria-current') === 'location'), { what: 'the About entry marked current' });
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'about-heading');
    assert.ok(await page.$eval('#about-heading', (el) => {
      const box = el.getBoundingClientRect();
      return box.top >= 0 && box.bottom <= window.innerHeight;
    }), 'the About heading is on the screen');
    await page.screenshot({ path: path.join(ensureArtifactsDir(), 'settings-about-en.png') });

    // 中文: every visible text at once.
    await pickLanguage(page, 'zh');
    assert.equal(await textOf(page, '.settings-page h1'), '设置');
    assert.equal(await textOf(page, '.language-label'), '语言');
    assert.equal(await textOf(page, '.lang-select-button'), '中文');
    assert.deepEqual(await navLabels(page), ['上传', '传输', '浏览', '设置']);
    assert.equal(await textOf(page, '.buckets-panel h2'), '存储桶');
    assert.deepEqual(await rows(page), [
      { id: 1, lines: [`存储桶: ${moto.bucket}`, '账户 ID: abc123', '公开访问地址: https://files.example.com'], marker: '默认存储桶', setDefault: null },
    ]);
    assert.equal(await textOf(page, '.about-panel h2'), '关于 Skiff');
    await shot(page, 'settings-page-zh.png');

    await page.click('.buckets-add');
    await page.waitForSelector('.bucket-form-view');
    assert.equal(await textOf(page, '.bucket-form-view .dialog-title'), '添加 Cloudflare R2 存储桶');
    assert.deepEqual(await fieldLabels(page),
      ['S3 API', 'Bucket 名称*', 'Account ID*', 'Access Key*', 'Secret Key*', '公开访问地址', '命名模板']);
    assert.deepEqual(await textsOf(page, '.dialog-buttons button'), ['导入…', '取消', 'Check']);
    await shot(page, 'settings-dialog-form-zh.png');
    await page.click('.bucket-help');
    await page.waitForSelector('.guide h1');
    assert.equal(await textOf(page, '.bucket-help-view .dialog-title'), '如何使用');
    assert.equal(await textOf(page, '.guide h1'), 'Cloudflare R2 配置指南');
    await shot(page, 'settings-dialog-help-zh.png');
    // A change of language reaches the open dialog too.
    await page.evaluate(() => window.__SKIFF_APP__.appState.updateSettings({ locale: 'en' }));
    assert.equal(await textOf(page, '.guide h1'), 'Cloudflare R2 Configuration Guide');
    await page.evaluate(() => window.__SKIFF_APP__.appState.updateSettings({ locale: 'zh' }));
    await page.keyboard.press('Escape');
    await waitFor(async () => !(await dialogOpen(page)), { what: 'the dialog to close on Escape' });

    await waitFor(async () => (await page.evaluate(() => window.__SKIFF_APP__.db.settings.get()))?.locale === 'zh',
      { what: 'the stored language' });
    await app.close();

    app = await launchOn(home, env);
    assert.deepEqual(await navLabels(app.page), ['上传', '传输', '浏览', '设置']);
    await openSettings(app.page);
    assert.equal(await textOf(app.page, '.settings-page h1'), '设置');
    // The selector starts without a choice each time the screen opens.
    assert.equal(await textOf(app.page, '.lang-select-button'), '选择语言');
    await waitFor(async () => (await rows(app.page)).length === 1, { what: 'the bucket list' });
    assert.equal((await rows(app.page))[0].marker, '默认存储桶');
  } finally {
    await app.close();
    await moto.stop();
  }
});

test('delete, Set as Default and the closing of the dialog decide the default bucket; every close resets the form', async () => {
  // The check below must not reach any service: the endpoint is a closed loopback port.
  const app = await launchOn(makeHome(), { AWS_ENDPOINT_URL_S3: `http://127.0.0.1:${await freePort()}` });
  homes.push(app.home);
  const { page } = app;
  try {
    await page.evaluate(async () => {
      const { db } = window.__SKIFF_APP__;
      for (const name of ['alpha', 'beta', 'gamma']) {
        await db.buckets.put({ type: 'r2', bucketName: name, accountId: `${name}-acc`, accessKey: 'AK', secretKey: 'SK', customDomain: '', s3Api: '' });
      }
    });
    await openSettings(page);
    await waitFor(async () => (await rows(page)).length === 3, { what: 'three rows' });
    const markers = async () => (await rows(page)).map((r) => r.marker ?? r.setDefault);
    assert.deepEqual((await rows(page)).map((r) => [r.id, ...r.lines]), [
      [1, 'Bucket: alpha', 'Account ID: alpha-acc', 'No public URL: links are temporary, valid for 7 days'],
      [2, 'Bucket: beta', 'Account ID: beta-acc', 'No public URL: links are temporary, valid for 7 days'],
      [3, 'Bucket: gamma', 'Account ID: gamma-acc', 'No public URL: links are temporary, valid for 7 days'],
    ]);
    assert.deepEqual(await markers(), ['Set as Default', 'Set as Default', 'Set as Default']);

    await page.click('.bucket-row[data-id="2"] .bucket-set-default');
    assert.deepEqual(await markers(), ['Set as Default', 'Default Bucket', 'Set as Default']);

    // Deleting asks first: "Keep" keeps it; "Remove" on the default leaves none.
    await page.click('.bucket-row[data-id="2"] .bucket-delete');
    await page.waitForSelector('.confirm-dialog');
    assert.equal(await textOf(page, '#confirm-text'), 'Remove bucket beta (account beta-acc) from Skiff? Its objects stay in the bucket.');
    await page.click('.confirm-no');
    await waitFor(async () => !(await dialogOpen(page)), { what: 'the question to close' });
    assert.equal((await rows(page)).length, 3);
    await page.click('.bucket-row[data-id="2"] .bucket-delete');
    await page.waitForSelector('.confirm-yes');
    await page.click('.confirm-yes');
    await waitFor(async () => (await rows(page)).length === 2, { what: 'the row to go' });
    assert.deepEqual(await markers(), ['Set as Default', 'Set as Default']);
    assert.equal(await page.evaluate(() => window.__SKIFF_APP__.appState.appSetting.value.defaultBucketId), undefined);

    // Two left: closing the dialog chooses none. The check with empty fields shows the engine's text.
    await page.click('.buckets-add');
    await page.waitForSelector('.bucket-check');
    await page.click('.bucket-check');
    await page.waitForSelector('.bucket-check-error');
    assert.equal(await textOf(page, '.bucket-check-error'), 'failed to construct request');
    assert.equal(await page.$('.bucket-save'), null);
    await fill(page, 'bucketName', 'typed before Cancel');
    await page.click('.bucket-cancel');
    await waitFor(async () => !(await dialogOpen(page)), { what: 'Cancel to close the dialog' });
    assert.deepEqual(await markers(), ['Set as Default', 'Set as Default']);

    await page.click('.bucket-row[data-id="3"] .bucket-delete');
    await page.waitForSelector('.confirm-yes');
    await page.click('.confirm-yes');
    await waitFor(async () => (await rows(page)).length === 1, { what: 'the row to go' });
    assert.deepEqual(await markers(), ['Set as Default']);

    // One left: the next closing (here a click on the backdrop) makes it the default.
    await page.click('.buckets-add');
    await page.waitForSelector('.bucket-form-view');
    assert.equal(await valueOf(page, 'bucketName'), '', 'Cancel reset the form');
    await fill(page, 'accountId', 'typed before the backdrop click');
    await page.mouse.click(5, 5);
    await waitFor(async () => !(await dialogOpen(page)), { what: 'the backdrop click to close the dialog' });
    await waitFor(async () => (await markers())[0] === 'Default Bucket', { what: 'the last bucket to become default' });
    // What was typed survives a click outside; Escape clears it.
    await page.click('.buckets-add');
    await page.waitForSelector('.bucket-form-view');
    assert.equal(await valueOf(page, 'accountId'), 'typed before the backdrop click', 'the backdrop click kept the typing');
    assert.equal(await page.$('.bucket-check-error'), null);
    await page.keyboard.press('Escape');
    await waitFor(async () => !(await dialogOpen(page)), { what: 'Escape to close the dialog' });
    await page.click('.buckets-add');
    await page.waitForSelector('.bucket-form-view');
    assert.equal(await valueOf(page, 'accountId'), '', 'Escape reset the form');
  } finally {
    await app.close();
  }
});
