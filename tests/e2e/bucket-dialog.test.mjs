// The add-bucket dialog in the program's own 800 × 600 window: what Check
// found stands beside the buttons in view without scrolling, and the
// "success" alert lies above the open dialog, in English and 中文.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {
  launchSkiff, makeHome, startMoto, waitFor, ensureArtifactsDir, emulateTheme,
} from './harness.mjs';

const homes = [];
after(() => {
  for (const home of homes) fs.rmSync(home, { recursive: true, force: true });
});

/** Replaces the text of a dialog field the way a user does: select all, then type. */
async function fill(page, name, text) {
  await page.click(`.bucket-dialog input[name="${name}"]`);
  await page.keyboard.down('Control');
  await page.keyboard.press('KeyA');
  await page.keyboard.up('Control');
  await page.keyboard.press('Backspace');
  await page.keyboard.sendCharacter(text);
}

/** Which of `selectors` lie outside the dialog's box or the window, each with its box. */
function outOfView(page, selectors) {
  return page.evaluate((selectors) => {
    const dialog = document.querySelector('.modal-box').getBoundingClientRect();
    const inside = (r, o) => r.left >= o.left - 0.5 && r.right <= o.right + 0.5 && r.top >= o.top - 0.5 && r.bottom <= o.bottom + 0.5;
    const window = { left: 0, top: 0, right: innerWidth, bottom: innerHeight };
    return selectors.flatMap((sel) => {
      const el = document.querySelector(sel);
      if (!el) return [`${sel}: missing`];
      const r = el.getBoundingClientRect();
      return inside(r, dialog) && inside(r, window) ? [] : [`${sel}: ${Math.round(r.top)}..${Math.round(r.bottom)} in a dialog of ${Math.round(dialog.top)}..${Math.round(dialog.bottom)}, window ${innerHeight}`];
    });
  }, selectors);
}

/** What a user sees at the alert's centre: the alert itself, or what covers it. */
const atAlertCentre = (page) => page.evaluate(() => {
  const alert = document.querySelector('.alert.shown');
  const r = alert.getBoundingClientRect();
  const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
  return alert.contains(hit) ? 'alert' : `${hit?.tagName}.${hit?.className}`;
});

test('at 800 × 600 a failed check shows its text beside the buttons, and "success" shows above the dialog, in both languages', async () => {
  const moto = await startMoto({ auth: true });
  const home = makeHome();
  homes.push(home);
  const app = await launchSkiff({ home, env: { AWS_ENDPOINT_URL_S3: moto.endpoint } });
  try {
    const { page } = app;
    await page.waitForSelector('.frame:not(.unsettled)');
    assert.deepEqual(await page.evaluate(() => [innerWidth <= 800, innerHeight <= 600]), [true, true]);
    for (const [locale, cancel] of [['en', 'Cancel'], ['zh', '取消']]) {
      await page.evaluate((locale) => window.__SKIFF_APP__.appState.updateSettings({ locale }), locale);
      // A fresh visit of the Settings screen, so that the dialog offers Check again.
      await page.click('.nav-entry[data-route="/"]');
      await page.click('.nav-entry[data-route="/setting"]');
      await page.waitForSelector('.settings-page');
      await page.click('.buckets-add');
      await page.waitForSelector('.bucket-form-view');
      await fill(page, 's3Api', `https://abc123.r2.cloudflarestorage.com/${moto.bucket}`);
      await fill(page, 'accessKey', moto.accessKey);
      await fill(page, 'secretKey', `${moto.secretKey}-wrong`);
      await page.click('.bucket-check');
      await page.waitForSelector('.bucket-check-error');
      await waitFor(async () => (await page.$eval('.bucket-check', (b) => b.textContent)) === 'Check', { what: 'the check to end' });
      assert.equal(await page.$eval('.bucket-cancel', (b) => b.textContent), cancel);
      assert.deepEqual(await outOfView(page, ['.bucket-check-error', '.bucket-cancel', '.bucket-check']), [], locale);
      for (const theme of ['light', 'dark']) {
        await emulateTheme(page, theme);
        await page.screenshot({ path: path.join(ensureArtifactsDir(), `bucket-dialog-failed-${locale}-${theme}.png`) });
      }
      await emulateTheme(page, 'light');

      await fill(page, 'secretKey', moto.secretKey);
      await page.click('.bucket-check');
      await page.waitForSelector('.alert.shown');
      assert.equal(await page.$eval('.alert.shown', (el) => el.textContent), 'success');
      assert.ok(await page.$('.modal-backdrop'), 'the dialog is still open');
      // Once it has slid into its place, as a user reads it.
      await waitFor(() => page.$eval('.alert.shown', (el) => el.getAnimations().length === 0), { what: 'the alert in its place' });
      assert.equal(await atAlertCentre(page), 'alert', locale);
      assert.deepEqual(await outOfView(page, ['.bucket-cancel', '.bucket-save']), [], locale);
      await page.click('.bucket-cancel');
      await waitFor(async () => (await page.$('.modal-backdrop')) === null, { what: 'the dialog to close' });
    }
  } finally {
    await app.close();
    await moto.stop();
  }
});
