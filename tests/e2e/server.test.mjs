// The local upload server with the real executable, uploading to a loopback
// moto server: off by default; the requests the Obsidian image plugins send
// (JSON {"list": [...]}, an empty POST for the clipboard, and their
// multipart/form-data body with the token in the address) and curl's form
// upload with the token header; links in the order asked; failures; requests
// a web page could send refused with 403 and nothing uploaded; a port already
// in use said in Settings.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { startMoto, launchOnMotoBucket, spawnGroup, stopGroup, waitFor, freePort } from './harness.mjs';

const CDN = 'https://cdn.example.com';
let moto;
let app;
let dir;
let port;
let token;
const clips = [];

const state = (fn, ...args) => app.page.evaluate(fn, ...args);
const stored = async () => ((await moto.aws(['s3api', 'list-objects-v2', '--bucket', moto.bucket]))?.Contents ?? []).map((o) => o.Key).sort();
const objectText = async (key) => {
  const file = path.join(dir, `got-${key.replace(/\W/g, '_')}`);
  await moto.aws(['s3api', 'get-object', '--bucket', moto.bucket, '--key', key, file]);
  return fs.readFileSync(file, 'utf8');
};
const historyCount = () => state(async () => (await window.__SKIFF_APP__.db.history.page(0, 500)).length);

/** curl's answer: the status and the JSON body. */
function curl(args, { url = `http://127.0.0.1:${port}/upload` } = {}) {
  return new Promise((resolve, reject) => {
    execFile('curl', ['-sS', '--max-time', '60', '-w', '\n%{http_code}', ...args, url], (err, stdout, stderr) => {
      if (err) return reject(new Error(`curl failed: ${stderr}`));
      const at = stdout.lastIndexOf('\n');
      const body = stdout.slice(0, at);
      resolve({ status: Number(stdout.slice(at + 1)), body: body === '' ? null : JSON.parse(body) });
    });
  });
}

const json = (body, extra = []) => curl(['-H', 'Content-Type: application/json', '--data-binary', JSON.stringify(body), ...extra]);

/** The body the Obsidian image plugin builds in its remote-server mode: files in fields named "list". */
function pluginForm(files) {
  const boundary = `Boundary${'k3j9x0q2m5v8w1z4'}`;
  const chunks = [];
  for (const { name, data } of files) {
    chunks.push(Buffer.from(`------${boundary}\r\nContent-Disposition: form-data; name="list"; filename="${name}"\r\nContent-Type: application/octet-stream\r\n\r\n`));
    chunks.push(Buffer.from(data));
    chunks.push(Buffer.from('\r\n'));
  }
  chunks.push(Buffer.from(`------${boundary}--\r\n`));
  const file = path.join(dir, `form-${Date.now()}`);
  fs.writeFileSync(file, Buffer.concat(chunks));
  return { file, contentType: `multipart/form-data; boundary=----${boundary}` };
}

before(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'skiff-server-'));
  fs.writeFileSync(path.join(dir, 'b.txt'), 'bee');
  fs.writeFileSync(path.join(dir, 'a.txt'), 'ay');
  fs.writeFileSync(path.join(dir, 'c d.txt'), 'sea');
  fs.writeFileSync(path.join(dir, 'secret.txt'), 'must stay local');
  moto = await startMoto();
  app = await launchOnMotoBucket(moto);
  // Links from a public URL, so that each is known in advance.
  await state(async (cdn) => {
    const { db, appState } = window.__SKIFF_APP__;
    const [bucket] = await db.buckets.list();
    const record = { ...bucket, customDomain: cdn };
    await db.buckets.put(record);
    appState.selectedBucket.value = { value: record, label: record.bucketName };
  }, CDN);
  port = await freePort();
});

after(async () => {
  for (const proc of clips) await stopGroup(proc);
  await app?.close();
  await moto?.stop();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

test('the server is off by default: nothing listens, and Settings show it unticked', async () => {
  const settings = await state(() => window.__SKIFF_APP__.appState.appSetting.value);
  assert.equal(settings.uploadServerEnabled, false);
  assert.equal(settings.uploadServerPort, 36677);
  await state(() => window.__SKIFF_APP__.navigate('/setting'));
  await app.page.waitForSelector('#server-enabled');
  assert.equal(await app.page.$eval('#server-enabled', (box) => box.checked), false);
  // Nothing answers on the default port (curl cannot connect).
  await assert.rejects(curl(['-X', 'POST', '--connect-timeout', '3'], { url: 'http://127.0.0.1:36677/upload' }));
});

test('turned on in Settings it listens on the chosen port, with a token to copy', async () => {
  await state((port) => window.__SKIFF_APP__.appState.updateSettings({ uploadServerPort: port }), port);
  await state(() => window.__SKIFF_APP__.navigate('/setting'));
  await app.page.waitForSelector('#server-enabled');
  await app.page.click('#server-enabled');
  await app.page.waitForFunction((port) => document.querySelector('#server-state')?.textContent.includes(`127.0.0.1:${port}/upload`), {}, port);
  token = await app.page.$eval('#server-token', (field) => field.value);
  assert.match(token, /^[0-9a-f]{32}$/);
});

test("the plugin's JSON list uploads the files and answers their links in the order asked", async () => {
  const list = ['b.txt', 'a.txt', 'c d.txt'].map((name) => path.join(dir, name));
  const answer = await json({ list });
  assert.equal(answer.status, 200);
  assert.deepEqual(answer.body, { success: true, result: [`${CDN}/b.txt`, `${CDN}/a.txt`, `${CDN}/c%20d.txt`] });
  assert.equal(await objectText('c d.txt'), 'sea');
  // Through the normal path: the history holds them.
  const names = await state(async () => (await window.__SKIFF_APP__.db.history.page(0, 50)).map((r) => r.filename));
  for (const name of ['a.txt', 'b.txt', 'c d.txt']) assert.ok(names.includes(name), name);
});

test('an empty POST uploads what the clipboard holds', async () => {
  const file = path.join(dir, 'clip.txt');
  fs.writeFileSync(file, 'from the clipboard');
  clips.push(spawnGroup('xclip', ['-quiet', '-selection', 'clipboard', '-t', 'UTF8_STRING', '-i', file], { stdio: 'ignore' }));
  await waitFor(() => {
    try {
      return execFileSync('xclip', ['-selection', 'clipboard', '-o', '-t', 'TARGETS'], { timeout: 2000 }).toString().includes('UTF8_STRING');
    } catch { return false; }
  }, { what: 'xclip serving the text' });
  const before = await stored();
  const answer = await curl(['-X', 'POST']);
  assert.equal(answer.status, 200, JSON.stringify(answer.body));
  assert.equal(answer.body.success, true);
  assert.equal(answer.body.result.length, 1);
  const added = (await stored()).filter((key) => !before.includes(key));
  assert.equal(added.length, 1);
  assert.equal(answer.body.result[0], `${CDN}/${added[0]}`);
  assert.equal(await objectText(added[0]), 'from the clipboard');
});

test("form uploads go with the token: the plugin's body with ?token=, curl -F with the header", async () => {
  const form = pluginForm([
    { name: path.join(dir, 'shot one.png'), data: 'first' },
    { name: '1718000000000.png', data: 'second' },
  ]);
  const plugin = await curl(['-H', `Content-Type: ${form.contentType}`, '--data-binary', `@${form.file}`], {
    url: `http://127.0.0.1:${port}/upload?token=${token}`,
  });
  assert.equal(plugin.status, 200, JSON.stringify(plugin.body));
  assert.deepEqual(plugin.body, { success: true, result: [`${CDN}/shot%20one.png`, `${CDN}/1718000000000.png`] });
  assert.equal(await objectText('shot one.png'), 'first');

  const withHeader = await curl(['-H', `X-Skiff-Token: ${token}`, '-F', `list=@${path.join(dir, 'a.txt')};filename=form-a.txt`]);
  assert.deepEqual(withHeader.body, { success: true, result: [`${CDN}/form-a.txt`] });
  assert.equal(await objectText('form-a.txt'), 'ay');
});

test('requests a web page could send are refused with 403 before anything is uploaded', async () => {
  const objects = await stored();
  const records = await historyCount();
  const list = JSON.stringify({ list: [path.join(dir, 'secret.txt')] });
  const form = pluginForm([{ name: 'secret.txt', data: 'must stay local' }]);
  const refused = [
    ['an Origin header', ['-H', 'Content-Type: application/json', '-H', 'Origin: https://evil.example', '--data-binary', list]],
    ['a null Origin', ['-H', 'Content-Type: application/json', '-H', 'Origin: null', '--data-binary', list]],
    ['a rebound host name', ['-H', 'Content-Type: application/json', '-H', `Host: evil.example:${port}`, '--data-binary', list]],
    ['another port in Host', ['-H', 'Content-Type: application/json', '-H', 'Host: 127.0.0.1:80', '--data-binary', list]],
    ['a form without the token', ['-H', `Content-Type: ${form.contentType}`, '--data-binary', `@${form.file}`]],
    ['a form with a wrong token', ['-H', `Content-Type: ${form.contentType}`, '-H', 'X-Skiff-Token: 0000', '--data-binary', `@${form.file}`]],
    ['text/plain without the token', ['-H', 'Content-Type: text/plain', '--data-binary', list]],
    ['an url-encoded form without the token', ['--data-urlencode', `list=${path.join(dir, 'secret.txt')}`]],
    ['an empty form post without the token', ['-H', 'Content-Type: application/x-www-form-urlencoded', '-X', 'POST']],
  ];
  for (const [what, args] of refused) {
    const answer = await curl(args);
    assert.equal(answer.status, 403, what);
    assert.equal(answer.body.success, false, what);
    assert.match(answer.body.message, /^Refused: /, what);
  }
  assert.deepEqual(await stored(), objects);
  assert.equal(await historyCount(), records);
});

test('failures answer success false with the reason', async () => {
  const cases = [
    [{ list: [path.join(dir, 'missing.png')] }, 400, `No such file or folder: ${path.join(dir, 'missing.png')}`],
    [{ list: ['relative.png'] }, 400, 'Not an absolute path: relative.png'],
    [{ list: [] }, 400, 'The request names no file to upload.'],
  ];
  for (const [body, status, message] of cases) {
    const answer = await json(body);
    assert.equal(answer.status, status, JSON.stringify(body));
    assert.deepEqual(answer.body, { success: false, message });
  }
  const notFound = await curl(['-H', 'Content-Type: application/json', '--data-binary', '{}'], { url: `http://127.0.0.1:${port}/other` });
  assert.equal(notFound.status, 404);
  // An upload that fails on the service: a bucket that does not exist.
  await state(() => {
    const { appState } = window.__SKIFF_APP__;
    const selected = appState.selectedBucket.value;
    appState.selectedBucket.value = { value: { ...selected.value, bucketName: 'no-such-bucket' }, label: 'no-such-bucket' };
    window.__serverTestBucket = selected;
  });
  try {
    const answer = await json({ list: [path.join(dir, 'a.txt'), path.join(dir, 'b.txt')] });
    assert.equal(answer.status, 200);
    assert.deepEqual(answer.body, { success: false, message: '2 of 2 files were not uploaded; see the Transfer screen' });
  } finally {
    await state(() => (window.__SKIFF_APP__.appState.selectedBucket.value = window.__serverTestBucket));
  }
});

test('a port another program holds is said in Settings; turned off, the server stops listening', async () => {
  const holder = net.createServer();
  const taken = await freePort();
  await new Promise((resolve) => holder.listen(taken, '127.0.0.1', resolve));
  try {
    await state(() => window.__SKIFF_APP__.navigate('/setting'));
    await app.page.waitForSelector('#server-port');
    // Typed, then left: a port is taken when the field is left, never half typed.
    await app.page.click('#server-port');
    await app.page.keyboard.press('End');
    for (let i = 0; i < 8; i += 1) await app.page.keyboard.press('Backspace');
    await app.page.keyboard.type(String(taken));
    await app.page.keyboard.press('Tab');
    await app.page.waitForFunction(() => document.querySelector('#server-problem')?.textContent !== '');
    assert.equal(await app.page.$eval('#server-port', (field) => field.value), String(taken));
    assert.equal(
      await app.page.$eval('#server-problem', (p) => p.textContent),
      `Port ${taken} is already in use by another program: choose another port, or quit that program.`,
    );
  } finally {
    holder.close();
  }
  await state((port) => window.__SKIFF_APP__.appState.updateSettings({ uploadServerPort: port }), port);
  await app.page.waitForFunction(() => document.querySelector('#server-state')?.textContent !== '');
  assert.equal((await json({ list: [path.join(dir, 'a.txt')] })).body.success, true);
  await app.page.click('#server-enabled');
  await waitFor(async () => {
    try {
      await curl(['-X', 'POST', '--connect-timeout', '2']);
      return false;
    } catch { return true; }
  }, { what: 'the server to stop listening' });
});
