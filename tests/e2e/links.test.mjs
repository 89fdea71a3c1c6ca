// Links as a user gets them from the real program and moto: a Public URL typed
// without a scheme, an Upload press of hostile keys whose links land on the X
// clipboard by themselves, a row copied in every format, and a bucket without
// a public URL whose presigned link fetches the object.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { startMoto, launchSkiff, chooseBucket, pressUpload, waitFor, ensureArtifactsDir } from './harness.mjs';

const CDN = 'https://cdn.example.com';
// Keys that break naive links: blanks, "#", "?", "%", "+", brackets, parentheses, CJK, emoji, quotes, "<".
const KEYS = [
  {
    id: 'k1', key: 'my file #1?.txt',
    url: `${CDN}/my%20file%20%231%3F.txt`,
    formats: (u) => ({
      markdown: `[my file #1?.txt](${u})`,
      html: `<a href="${u}">my file #1?.txt</a>`,
      bbcode: `[url=${u}]my file #1?.txt[/url]`,
      custom: `my file #1?.txt -> ${u} (my file #1?.txt, txt)`,
    }),
  },
  {
    id: 'k2', key: 'shots/a%20b (1)+[x].png',
    url: `${CDN}/shots/a%2520b%20%281%29%2B%5Bx%5D.png`,
    formats: (u) => ({
      markdown: `![a%20b (1)+\\[x\\].png](${u})`,
      html: `<img src="${u}" alt="a%20b (1)+[x].png">`,
      bbcode: `[img]${u}[/img]`,
      custom: `a%20b (1)+[x].png -> ${u} (shots/a%20b (1)+[x].png, png)`,
    }),
  },
  {
    id: 'k3', key: '中文/😀 "q"<b>.txt',
    url: `${CDN}/%E4%B8%AD%E6%96%87/%F0%9F%98%80%20%22q%22%3Cb%3E.txt`,
    formats: (u) => ({
      markdown: `[😀 "q"<b>.txt](${u})`,
      html: `<a href="${u}">😀 &quot;q&quot;&lt;b&gt;.txt</a>`,
      bbcode: `[url=${u}]😀 "q"<b>.txt[/url]`,
      custom: `😀 "q"<b>.txt -> ${u} (中文/😀 "q"<b>.txt, txt)`,
    }),
  },
];
const TEMPLATE = '{name} -> {url} ({key}, {ext})';

let moto;
let app;
const page = () => app.page;
const state = (fn, ...args) => page().evaluate(fn, ...args);
const clipboardText = () => {
  try {
    return execFileSync('xclip', ['-selection', 'clipboard', '-o'], { timeout: 5000 }).toString();
  } catch {
    return null;
  }
};
const textOf = (sel) => page().$eval(sel, (el) => el.textContent);
const shot = (name) => page().screenshot({ path: path.join(ensureArtifactsDir(), `links-${name}.png`) });

// Every alert from now on, recorded as it is set: the banner stays only 2 s.
async function watchAlerts() {
  await state(() => {
    const { alertMessage } = window.__SKIFF_APP__.appState;
    window.__linkAlerts = [];
    window.__stopLinkAlerts?.();
    window.__stopLinkAlerts = alertMessage.subscribe((text) => text && window.__linkAlerts.push(text));
  });
}
const alertSeen = (text) =>
  waitFor(async () => (await state(() => window.__linkAlerts)).includes(text), { what: `the alert "${text}"` });

/** Clicks, waits for the alert, answers the text now on the X clipboard. */
async function copyBy(click, alert) {
  await watchAlerts();
  await click();
  await alertSeen(alert);
  return clipboardText();
}

async function openScreen(route, selector) {
  await page().click(`.nav-entry[data-route="${route}"]`);
  await page().waitForSelector(selector);
}

/** Replaces the text of a dialog field as a user does. */
async function fill(name, text) {
  await page().click(`.bucket-dialog input[name="${name}"]`);
  await page().keyboard.down('Control');
  await page().keyboard.press('KeyA');
  await page().keyboard.up('Control');
  await page().keyboard.press('Backspace');
  await page().keyboard.type(text);
}

/** Sends text items through the Upload screen's own button, to the bucket with `bucketId`. */
async function uploadTexts(bucketId, items) {
  await openScreen('/', '.upload-page');
  await chooseBucket(page(), bucketId);
  await state((files) => { window.__SKIFF_APP__.appState.files.value = files; }, items.map(({ id, key, content }) => ({
    id, type: 'text', source: { fileContent: content ?? `content of ${key}` }, remoteFilename: key, remoteFilenamePrefix: '',
  })));
  await watchAlerts();
  await pressUpload(page());
}

function fetchText(url) {
  return new Promise((resolve, reject) => {
    http.get(url, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, body: Buffer.concat(chunks).toString() }));
    }).on('error', reject);
  });
}

before(async () => {
  // Presigned links can only be fetched from a moto that checks no signatures.
  moto = await startMoto();
  app = await launchSkiff({ env: { AWS_ENDPOINT_URL_S3: moto.endpoint } });
  await page().waitForSelector('.frame:not(.unsettled)');
});

after(async () => {
  await app?.close();
  await moto?.stop();
});

test('the Public URL is typed without a scheme and stored as an address links can start with', async () => {
  await openScreen('/setting', '.settings-page');
  await page().click('.buckets-add');
  await page().waitForSelector('.bucket-form-view');
  assert.equal(await textOf('label[for="bucket-field-customDomain"]'), 'Public URL');
  assert.equal(await textOf('#bucket-field-customDomain-hint'), 'A custom domain, or the bucket\'s https://pub-….r2.dev address');
  await fill('bucketName', moto.bucket);
  await fill('accountId', 'acct0001');
  await fill('accessKey', moto.accessKey);
  await fill('secretKey', moto.secretKey);
  await fill('customDomain', 'cdn.example.com/?v=1');
  await page().click('.bucket-check');
  await page().waitForSelector('.bucket-save');
  await page().click('.bucket-save');
  await page().waitForSelector('.float-field.invalid #bucket-field-customDomain');
  assert.equal(await textOf('#bucket-field-customDomain-hint'),
    'The Public URL must be an http or https address without "?" or "#", such as https://cdn.example.com');
  await page().$eval('.modal-box', (el) => el.scrollIntoView());
  await shot('public-url-refused');

  await fill('customDomain', 'cdn.example.com/');
  await page().click('.bucket-save');
  await waitFor(async () => (await page().$('.modal-backdrop')) === null, { what: 'the dialog to close' });
  const stored = await state(() => window.__SKIFF_APP__.db.buckets.list());
  assert.equal(stored[0].customDomain, CDN);
  await page().waitForSelector('.bucket-row[data-id="1"] .bucket-links');
  assert.equal(await textOf('.bucket-row[data-id="1"] .bucket-links'), `Public URL: ${CDN}`);
});

test('when the last item of an Upload press ends, its links are on the clipboard in queue order', async () => {
  await uploadTexts(1, KEYS);
  await alertSeen('3 links copied');
  assert.equal(clipboardText(), KEYS.map((k) => k.url).join('\n'));
  await waitFor(async () => (await page().$$('.transfer-row[data-kind="success"]')).length === 3, { what: 'three rows' });
  await shot('transfer-public');
  assert.equal(await page().$('.transfer-link-note'), null, 'public links do not expire');
});

test('a row copies its link in the chosen format, and in every format from its menu', async () => {
  const seen = [];
  // The format chosen in Settings is what the copy button uses.
  await openScreen('/setting', '.links-panel');
  await page().select('#link-format', 'custom');
  await page().waitForSelector('#link-template');
  await page().click('#link-template', { clickCount: 3 });
  await page().keyboard.type(TEMPLATE);
  assert.equal(await textOf('.links-example'), 'cat.png -> https://cdn.example.com/photos/2026/cat.png (photos/2026/cat.png, png)');
  await shot('settings-links');
  await openScreen('/transfer', '.transfer-page');
  for (const k of KEYS) {
    const row = `.transfer-row[data-file-id="${k.id}"]`;
    await page().waitForSelector(row);
    const expected = { url: k.url, ...k.formats(k.url) };
    assert.equal(await copyBy(() => page().click(`${row} .transfer-copy`), 'Copy Success'), expected.custom, k.key);
    for (const format of ['url', 'markdown', 'html', 'bbcode', 'custom']) {
      const text = await copyBy(async () => {
        await page().click(`${row} .transfer-copy-as`);
        await page().waitForSelector(`.transfer-copy-menu [data-format="${format}"]`);
        if (format === 'html') await shot('copy-menu');
        await page().click(`.transfer-copy-menu [data-format="${format}"]`);
      }, 'Copy Success');
      assert.equal(text, expected[format], `${k.key} as ${format}`);
      seen.push(`${format.padEnd(8)} ${text}`);
    }
  }
  console.log(`copied texts:\n${seen.join('\n')}`);
  await state(() => window.__SKIFF_APP__.appState.updateSettings({ linkFormat: 'url' }));
});

test('without a public URL the link is presigned, says it expires, and fetches the object', async () => {
  await state(({ bucket, accessKey, secretKey }) => window.__SKIFF_APP__.db.buckets.put({
    type: 'r2', bucketName: bucket, accountId: 'acct0001', accessKey, secretKey, customDomain: '', s3Api: '',
  }), moto);
  await openScreen('/setting', '.settings-page');
  await page().waitForSelector('.bucket-row[data-id="2"] .bucket-links.temporary');
  assert.equal(await textOf('.bucket-row[data-id="2"] .bucket-links'), 'No public URL: links are temporary, valid for 7 days');

  const content = 'presigned bytes 中文 😀';
  await uploadTexts(2, [{ id: 'p1', key: 'private/notes 1 #2.txt', content }]);
  await alertSeen('1 link copied · valid for 7 days');
  const link = clipboardText();
  const parsed = new URL(link);
  assert.equal(`${parsed.origin}${parsed.pathname}`, `${moto.endpoint}/${moto.bucket}/private/notes%201%20%232.txt`);
  assert.equal(parsed.searchParams.get('X-Amz-Expires'), '604800');
  assert.equal(parsed.searchParams.get('X-Amz-SignedHeaders'), 'host');
  const fetched = await fetchText(link);
  assert.deepEqual(fetched, { status: 200, body: content });

  const row = '.transfer-row[data-file-id="p1"]';
  await page().waitForSelector(`${row} .transfer-link-note`);
  assert.equal(await textOf(`${row} .transfer-link-note`), ' · Temporary link, valid for 7 days');
  await shot('transfer-temporary');

  // A shorter validity from Settings; "Copy links" takes every succeeded row of the page.
  await openScreen('/setting', '.links-panel');
  await page().select('#link-validity', '3600');
  await openScreen('/transfer', '.transfer-page');
  await page().waitForSelector(row);
  const hour = await copyBy(() => page().click(`${row} .transfer-copy`), 'Copy Success · valid for 1 hour');
  assert.equal(new URL(hour).searchParams.get('X-Amz-Expires'), '3600');
  assert.deepEqual(await fetchText(hour), { status: 200, body: content });
  const all = await copyBy(() => page().click('.transfer-copy-links'), '4 links copied · valid for 1 hour');
  const lines = all.split('\n');
  assert.equal(lines.length, 4);
  assert.deepEqual(lines.filter((l) => l.startsWith(CDN)).sort(), KEYS.map((k) => k.url).sort());
});
