// The local upload server with the real executable, uploading to a loopback
// moto server: off by default, with a token from the first start, written to
// a file only the user may read; the requests the Obsidian image plugins send
// (JSON {"list": [...]}, an empty POST for the clipboard, and their
// multipart/form-data body) and curl's form upload, each with the token;
// links in the order asked; failures; requests a web page could send, or
// without the token, refused with 403 and nothing uploaded; another user of
// the computer refused, with or without the setting that takes the user's own
// token-less requests; refused requests whose bodies never end, and headers
// that never end, held back without Skiff's memory growing; at most 32
// connections, a slow head closed; a port already in use said in Settings.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { startMoto, launchOnMotoBucket, spawnGroup, stopGroup, waitFor, freePort, sleep } from './harness.mjs';

const CDN = 'https://cdn.example.com';
const NO_TOKEN = "Refused: requests need the token shown in Skiff's Settings.";
const OTHER_USER = 'Refused: the request comes from another user of this computer.';
// Another user of this computer, as Debian's "nobody".
const NOBODY = 65534;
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

/**
 * curl's answer: the status and the JSON body. Every request carries the token
 * unless `withToken` is false; `as` runs curl as another user (uid and gid).
 */
function curl(args, { url = `http://127.0.0.1:${port}/upload`, withToken = true, as } = {}) {
  const command = ['curl', '-q', '-sS', '--max-time', '60', '-w', '\n%{http_code}', ...(withToken ? ['-H', `X-Skiff-Token: ${token}`] : []), ...args, url];
  const [file, ...rest] = as === undefined ? command : ['setpriv', `--reuid=${as}`, `--regid=${as}`, '--clear-groups', ...command];
  return new Promise((resolve, reject) => {
    execFile(file, rest, (err, stdout, stderr) => {
      if (err) return reject(new Error(`curl failed: ${stderr}`));
      const at = stdout.lastIndexOf('\n');
      const body = stdout.slice(0, at);
      resolve({ status: Number(stdout.slice(at + 1)), body: body === '' ? null : JSON.parse(body) });
    });
  });
}

const json = (body, extra = [], options = {}) =>
  curl(['-H', 'Content-Type: application/json', '--data-binary', JSON.stringify(body), ...extra], options);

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
  // The token every request needs is there from the first start.
  assert.match(settings.uploadServerToken, /^[0-9a-f]{32}$/);
  assert.equal(settings.uploadServerSameUser, false);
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
  // The user's own scripts read it from a file only the user may read.
  const file = path.join(app.home, '.local', 'share', 'Skiff', 'upload-server-token');
  assert.equal(fs.readFileSync(file, 'utf8'), `${token}\n`);
  assert.equal(fs.statSync(file).mode & 0o777, 0o600);
  assert.match(await app.page.$eval('#server-token-file', (p) => p.textContent), new RegExp(`from ${file}, which only you may read`));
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
    url: `http://127.0.0.1:${port}/upload?token=${token}`, withToken: false,
  });
  assert.equal(plugin.status, 200, JSON.stringify(plugin.body));
  assert.deepEqual(plugin.body, { success: true, result: [`${CDN}/shot%20one.png`, `${CDN}/1718000000000.png`] });
  assert.equal(await objectText('shot one.png'), 'first');

  const withHeader = await curl(['-H', `X-Skiff-Token: ${token}`, '-F', `list=@${path.join(dir, 'a.txt')};filename=form-a.txt`], { withToken: false });
  assert.deepEqual(withHeader.body, { success: true, result: [`${CDN}/form-a.txt`] });
  assert.equal(await objectText('form-a.txt'), 'ay');
});

test('requests a web page could send, or without the token, are refused with 403 before anything is uploaded', async () => {
  const objects = await stored();
  const records = await historyCount();
  const list = JSON.stringify({ list: [path.join(dir, 'secret.txt')] });
  const form = pluginForm([{ name: 'secret.txt', data: 'must stay local' }]);
  // The first ones carry the token: a page that had it would still be refused.
  const refused = [
    ['an Origin header', ['-H', 'Content-Type: application/json', '-H', 'Origin: https://evil.example', '--data-binary', list], true],
    ['a null Origin', ['-H', 'Content-Type: application/json', '-H', 'Origin: null', '--data-binary', list], true],
    ['a rebound host name', ['-H', 'Content-Type: application/json', '-H', `Host: evil.example:${port}`, '--data-binary', list], true],
    ['another port in Host', ['-H', 'Content-Type: application/json', '-H', 'Host: 127.0.0.1:80', '--data-binary', list], true],
    ['a form without the token', ['-H', `Content-Type: ${form.contentType}`, '--data-binary', `@${form.file}`], false],
    ['a form with a wrong token', ['-H', `Content-Type: ${form.contentType}`, '-H', 'X-Skiff-Token: 0000', '--data-binary', `@${form.file}`], false],
    ['text/plain without the token', ['-H', 'Content-Type: text/plain', '--data-binary', list], false],
    ['an url-encoded form without the token', ['--data-urlencode', `list=${path.join(dir, 'secret.txt')}`], false],
    ['an empty form post without the token', ['-H', 'Content-Type: application/x-www-form-urlencoded', '-X', 'POST'], false],
    ['the JSON list without the token', ['-H', 'Content-Type: application/json', '--data-binary', list], false],
    ['an empty POST (the clipboard) without the token', ['-X', 'POST'], false],
    ['the JSON list with an empty ?token=', ['-H', 'Content-Type: application/json', '--data-binary', list], false, '?token='],
  ];
  for (const [what, args, withToken, query = ''] of refused) {
    const answer = await curl(args, { withToken, url: `http://127.0.0.1:${port}/upload${query}` });
    assert.equal(answer.status, 403, what);
    assert.equal(answer.body.success, false, what);
    assert.match(answer.body.message, /^Refused: /, what);
    if (!withToken) assert.equal(answer.body.message, NO_TOKEN, what);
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

test('another user of this computer is refused, with the same-user setting and without; the user without a token only with it', {
  skip: process.getuid() !== 0 && 'setpriv needs root to run curl as another user',
}, async () => {
  const secret = path.join(dir, 'secret.txt');
  fs.chmodSync(secret, 0o600);
  const objects = await stored();
  const records = await historyCount();
  const tokenless = { withToken: false };
  const asNobody = { withToken: false, as: NOBODY };
  const refusedAs = async (what, answer, message) => {
    assert.equal(answer.status, 403, what);
    assert.deepEqual(answer.body, { success: false, message }, what);
  };
  // The setting is off by default: without the token, nobody's request passes, the user's neither.
  await refusedAs('the user, setting off', await json({ list: [secret] }, [], tokenless), NO_TOKEN);
  await refusedAs('another user, setting off', await json({ list: [secret] }, [], asNobody), NO_TOKEN);
  await refusedAs("another user's empty POST, setting off", await curl(['-X', 'POST'], asNobody), NO_TOKEN);

  await state(() => window.__SKIFF_APP__.navigate('/setting'));
  await app.page.waitForSelector('#server-same-user');
  await app.page.click('#server-same-user');
  // A request naming no file shows when the shell has the setting, without uploading anything.
  await waitFor(async () => (await json({ list: [] }, [], tokenless)).status === 400, { what: 'the same-user setting in force' });
  try {
    await refusedAs('another user, setting on', await json({ list: [secret] }, [], asNobody), OTHER_USER);
    await refusedAs("another user's empty POST, setting on", await curl(['-X', 'POST'], asNobody), OTHER_USER);
    // What a page in the user's own browser could send still needs the token.
    await refusedAs("the user's text/plain, setting on", await curl(['-H', 'Content-Type: text/plain', '--data-binary', JSON.stringify({ list: [secret] })], tokenless), NO_TOKEN);
    assert.deepEqual(await stored(), objects);
    assert.equal(await historyCount(), records);

    const answer = await json({ list: [secret] }, [], tokenless);
    assert.equal(answer.status, 200, JSON.stringify(answer.body));
    assert.deepEqual(answer.body, { success: true, result: [`${CDN}/secret.txt`] });
    assert.equal(await objectText('secret.txt'), 'must stay local');
  } finally {
    await app.page.click('#server-same-user');
    await waitFor(async () => (await json({ list: [] }, [], tokenless)).status === 403, { what: 'the same-user setting off again' });
  }
});

/** VmHWM (the peak resident size) of Skiff's own process, in bytes. */
const peakResident = () => Number(/VmHWM:\s+(\d+) kB/.exec(fs.readFileSync(`/proc/${app.proc.pid}/status`, 'utf8'))[1]) * 1024;
/** Brings VmHWM down to what is resident now (Linux's clear_refs), so that each case has its own peak. */
const resetPeak = () => fs.writeFileSync(`/proc/${app.proc.pid}/clear_refs`, '5');
const MiB = 1024 * 1024;

/**
 * Sends `head`, then `next()` over and over as fast as the connection takes it,
 * until the server ends the connection or `bound` bytes are sent (then it ends it
 * itself). Resolves to what came back and how much was sent.
 */
function sendEndlessly(head, next, bound) {
  return new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1');
    const received = [];
    let sent = 0;
    let ended = false;
    const finish = () => {
      if (ended) return;
      ended = true;
      socket.destroy();
      resolve({ answer: Buffer.concat(received).toString('utf8'), sent });
    };
    socket.on('data', (data) => received.push(data));
    socket.on('error', finish);
    socket.on('close', finish);
    const pump = () => {
      while (!ended && sent < bound) {
        const piece = next();
        sent += piece.length;
        if (!socket.write(piece)) return; // 'drain' calls again
      }
      if (!ended) socket.end();
    };
    socket.on('drain', pump);
    socket.on('connect', () => {
      socket.write(head);
      pump();
    });
  });
}

/** The status and JSON body of an HTTP answer as it came over the socket. */
function parsedAnswer(text) {
  const status = Number(/^HTTP\/1\.1 (\d{3}) /.exec(text)?.[1] ?? 0);
  const body = text.slice(text.indexOf('\r\n\r\n') + 4);
  return { status, body: status ? JSON.parse(body) : null };
}

test("refused requests' bodies and endless headers are never held: Skiff's memory stays low", async () => {
  const host = `Host: 127.0.0.1:${port}\r\n`;
  const megabyte = Buffer.alloc(MiB, 'x');
  const chunk = Buffer.concat([Buffer.from(`${MiB.toString(16)}\r\n`), megabyte, Buffer.from('\r\n')]);
  let line = 0;
  const attacks = [
    ['an endless chunked body with an Origin',
      `POST /upload HTTP/1.1\r\n${host}Origin: https://evil.example\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n`,
      () => chunk, 403, 'Refused: requests from web pages are not accepted.'],
    ['an 8 GiB Content-Length with an Origin',
      `POST /upload HTTP/1.1\r\n${host}Origin: https://evil.example\r\nContent-Type: application/json\r\nContent-Length: 8589934592\r\n\r\n`,
      () => megabyte, 403, 'Refused: requests from web pages are not accepted.'],
    ['an 8 GiB Content-Length without the token',
      `POST /upload HTTP/1.1\r\n${host}Content-Type: application/json\r\nContent-Length: 8589934592\r\n\r\n`,
      () => megabyte, 403, NO_TOKEN],
    ['headers that never end',
      `POST /upload HTTP/1.1\r\n${host}`,
      () => Buffer.from(`X-Filler-${(line += 1)}: ${'a'.repeat(4000)}\r\n`), 431, "Refused: the request's headers are over 64 KiB."],
  ];
  const bound = 400 * MiB;
  for (const [what, head, next, status, message] of attacks) {
    resetPeak();
    const before = peakResident();
    const { answer, sent } = await sendEndlessly(head, next, bound);
    const after = peakResident();
    console.log(`${what}: sent ${(sent / MiB).toFixed(1)} MiB; Skiff's VmHWM ${(before / MiB).toFixed(1)} MiB before, ${(after / MiB).toFixed(1)} MiB after`);
    // Refused on the head: the server held the body back and ended the connection long before the bound.
    assert.ok(sent < bound, `${what}: the whole ${bound / MiB} MiB went in`);
    assert.deepEqual(parsedAnswer(answer), { status, body: { success: false, message } }, what);
    assert.ok(after - before < 300 * MiB, `${what}: Skiff grew by ${((after - before) / MiB).toFixed(1)} MiB`);
  }
});

test('a large form upload is written to disk as it arrives, and one over the limit in Settings is refused', async () => {
  const big = path.join(dir, 'big.bin');
  const size = 256 * MiB;
  const fd = fs.openSync(big, 'w');
  for (let i = 0; i < size / MiB; i += 1) fs.writeSync(fd, Buffer.alloc(MiB, i));
  fs.closeSync(fd);
  resetPeak();
  const before = peakResident();
  const answer = await curl(['--max-time', '600', '-F', `list=@${big};filename=big.bin`]);
  const after = peakResident();
  fs.rmSync(big);
  console.log(`a ${size / MiB} MiB form upload: Skiff's VmHWM ${(before / MiB).toFixed(1)} MiB before, ${(after / MiB).toFixed(1)} MiB after`);
  assert.deepEqual(answer.body, { success: true, result: [`${CDN}/big.bin`] });
  assert.equal((await moto.aws(['s3api', 'head-object', '--bucket', moto.bucket, '--key', 'big.bin'])).ContentLength, size);
  assert.ok(after - before < 300 * MiB, `Skiff grew by ${((after - before) / MiB).toFixed(1)} MiB`);

  const form = path.join(dir, 'two.bin');
  fs.writeFileSync(form, Buffer.alloc(2 * MiB, 7));
  await state(() => window.__SKIFF_APP__.navigate('/setting'));
  await app.page.waitForSelector('#server-form-limit');
  await app.page.click('#server-form-limit', { clickCount: 3 });
  await app.page.keyboard.type('1');
  try {
    const refused = await waitFor(async () => {
      const sent = await curl(['-F', `list=@${form};filename=two.bin`]);
      return sent.status === 413 && sent;
    }, { what: 'the form limit of 1 MiB in force' });
    assert.deepEqual(refused.body, { success: false, message: 'Refused: form uploads are at most 1 MiB (Settings → Integrations).' });
  } finally {
    await state(() => window.__SKIFF_APP__.appState.updateSettings({ uploadServerFormLimitMiB: 1024 }));
  }
});

test('at most 32 connections at once: the oldest idle ones and a slow head are closed, a request is still answered', async () => {
  // Closed by the server: a reset is one way it closes.
  const open = (socket) => socket.on('error', () => {});
  const idle = [];
  for (let i = 0; i < 40; i += 1) idle.push(open(net.connect(port, '127.0.0.1')));
  await Promise.all(idle.map((socket) => new Promise((resolve) => (socket.readyState === 'open' ? resolve() : socket.once('connect', resolve).once('close', resolve)))));
  const closed = () => idle.filter((socket) => socket.closed).length;
  // Over 32, the ones still without a head that came first make room; the rest stay open (for now).
  await waitFor(() => closed() >= 8, { what: 'the connections over 32 closed' });
  assert.ok(idle.length - closed() <= 32, `${idle.length - closed()} idle connections open`);
  // Meanwhile a request is answered, as ever.
  const answer = await json({ list: [path.join(dir, 'a.txt')] });
  assert.deepEqual(answer.body, { success: true, result: [`${CDN}/a.txt`] });
  // A head that trickles in, a byte at a time, is closed though it never stops.
  const slow = open(net.connect(port, '127.0.0.1'));
  const trickle = `POST /upload HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nX-Skiff-Token: ${token}\r\nX-Slow: ${'s'.repeat(200)}\r\n\r\n`;
  for (let at = 0; at < trickle.length && !slow.closed; at += 1) {
    slow.write(trickle[at]);
    await sleep(250);
  }
  assert.ok(slow.closed, 'the slow head was let through');
  // And the idle ones go too.
  await waitFor(() => closed() === idle.length, { what: 'every idle connection closed', timeoutMs: 30_000 });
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
