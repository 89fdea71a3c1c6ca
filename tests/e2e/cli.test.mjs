// The command line of the installed program: `skiff upload` sends files and
// folders to a bucket saved in the window, with the window open, and prints
// one line per item with its link in the chosen format.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import crypto from 'node:crypto';
import { execFile, spawn } from 'node:child_process';
import { launchOnMotoBucket, profileEnv, skiffBin, startMoto, startRelay, waitFor } from './harness.mjs';

let moto;
let app;
let dir;

before(async () => {
  moto = await startMoto();
  app = await launchOnMotoBucket(moto);
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'skiff-e2e-cli-'));
  fs.writeFileSync(path.join(dir, 'note.txt'), 'a note\n');
  fs.mkdirSync(path.join(dir, 'album', 'inner'), { recursive: true });
  fs.writeFileSync(path.join(dir, 'album', 'one.txt'), 'one');
  fs.writeFileSync(path.join(dir, 'album', 'inner', 'two.txt'), 'two');
  fs.mkdirSync(path.join(dir, 'empty'));
});

after(async () => {
  await app?.close();
  await moto?.stop();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

/** Runs the program as a second process on the window's data: { code, stdout, stderr }. */
function skiff(args, options) {
  return run(skiffBin, args, options);
}

/** The program's environment on the window's data, with `env` added. */
const programEnv = (env) => profileEnv(app.home, { LANG: 'C.UTF-8', LC_ALL: '', LC_MESSAGES: '', ...env });

/** Runs `file` (the program, or a shell that starts it) with the program's environment. */
function run(file, args, { env = { AWS_ENDPOINT_URL_S3: moto.endpoint } } = {}) {
  return new Promise((resolve) => {
    execFile(file, args, { cwd: dir, timeout: 60_000, env: programEnv(env) },
      (error, stdout, stderr) => resolve({ code: error ? error.code : 0, stdout, stderr }));
  });
}

const objectText = async (key) => {
  const out = path.join(dir, `got-${Math.random().toString(36).slice(2)}`);
  await moto.aws(['s3api', 'get-object', '--bucket', moto.bucket, '--key', key, out]);
  return fs.readFileSync(out, 'utf8');
};

const setSettings = (fields) => app.page.evaluate((fields) => window.__SKIFF_APP__.appState.updateSettings(fields), fields);

test('--version and --help answer without a window; a wrong call says why with status 2', async () => {
  const version = await skiff(['--version']);
  assert.equal(version.code, 0);
  assert.match(version.stdout, /^Skiff \d+\.\d+\.\d+\nLicense: GPL-3.0-or-later\n$/);
  const help = await skiff(['--help']);
  assert.equal(help.code, 0);
  assert.match(help.stdout, /skiff upload \[--bucket NAME\] PATH/);
  const misuse = await skiff(['upload']);
  assert.equal(misuse.code, 2);
  assert.match(misuse.stderr, /name at least one file or folder to upload/);
});

test('a file and a folder go to the saved bucket; each item prints its link, which opens', async () => {
  const run = await skiff(['upload', 'note.txt', path.join(dir, 'album')]);
  assert.equal(run.code, 0, run.stderr);
  const links = run.stdout.trim().split('\n');
  assert.equal(links.length, 3, run.stdout);
  assert.equal(await objectText('note.txt'), 'a note\n');
  assert.equal(await objectText('album/one.txt'), 'one');
  assert.equal(await objectText('album/inner/two.txt'), 'two');
  // No public URL: temporary links, signed for the service, that open.
  for (const link of links) {
    const response = await fetch(link);
    assert.equal(response.status, 200, link);
  }
  const bodies = await Promise.all(links.map(async (link) => (await fetch(link)).text()));
  assert.deepEqual(bodies.sort(), ['a note\n', 'one', 'two']);
  // The window's history holds the items, with their bucket.
  const records = await app.page.evaluate(() => window.__SKIFF_APP__.db.history.page(0, 50));
  const mine = records.filter((r) => ['note.txt', 'album/one.txt', 'album/inner/two.txt'].includes(r.filename));
  assert.equal(mine.length, 3);
  assert.ok(mine.every((r) => r.status === 'success' && typeof r.bucketId === 'number'));
});

test('links come in the format chosen in Settings, from the public URL when the bucket has one', async () => {
  const [bucket] = await app.page.evaluate(() => window.__SKIFF_APP__.db.buckets.list());
  await app.page.evaluate((bucket) => window.__SKIFF_APP__.db.buckets.put({ ...bucket, customDomain: 'https://cdn.example.com' }), bucket);
  await setSettings({ linkFormat: 'markdown' });
  try {
    const run = await skiff(['upload', '--bucket', moto.bucket, 'note.txt']);
    assert.equal(run.code, 0, run.stderr);
    assert.equal(run.stdout, '[note.txt](https://cdn.example.com/note.txt)\n');
    // --format overrides Settings for this one call (Typora's custom command).
    for (const [format, line] of [
      ['url', 'https://cdn.example.com/note.txt'],
      ['html', '<a href="https://cdn.example.com/note.txt">note.txt</a>'],
      ['bbcode', '[url=https://cdn.example.com/note.txt]note.txt[/url]'],
    ]) {
      const once = await skiff(['upload', '--format', format, '--bucket', moto.bucket, 'note.txt']);
      assert.equal(once.code, 0, once.stderr);
      assert.equal(once.stdout, `${line}\n`, format);
    }
    // Lines come in the order the files were given (editors match them to their pictures), whichever ends first.
    const several = await skiff(['upload', '--format', 'url', '--bucket', moto.bucket, 'album/inner/two.txt', 'note.txt', 'album/one.txt']);
    assert.equal(several.code, 0, several.stderr);
    assert.equal(several.stdout, ['two.txt', 'note.txt', 'one.txt'].map((key) => `https://cdn.example.com/${key}\n`).join(''));
  } finally {
    await setSettings({ linkFormat: 'url' });
    await app.page.evaluate((bucket) => window.__SKIFF_APP__.db.buckets.put(bucket), bucket);
  }
});

test('a missing file or an empty folder fails its item with status 1; the others still go', async () => {
  const run = await skiff(['upload', 'missing.txt', 'empty', 'album/one.txt']);
  assert.equal(run.code, 1);
  assert.equal(run.stdout.trim().split('\n').length, 1, run.stdout);
  assert.match(run.stderr, /skiff: failed: missing\.txt: /);
  assert.match(run.stderr, /skiff: empty: no files to upload/);
  assert.match(run.stderr, /1 uploaded, 2 failed/);
  assert.equal(await objectText('one.txt'), 'one');
});

test('an upload kept for Resume is told on standard error; standard output holds only the links', async () => {
  // Every second part of cut.bin is refused a connection until the engine gives up and keeps it.
  const relay = await startRelay(moto.port, [{ match: String.raw`^PUT /${moto.bucket}/cut\.bin\?partNumber=2&`, action: 'reset' }], dir);
  fs.writeFileSync(path.join(dir, 'cut.bin'), Buffer.alloc(6 * 1024 * 1024, 7));
  try {
    const run = await skiff(['upload', '--bucket', moto.bucket, 'note.txt', 'cut.bin'], { env: { AWS_ENDPOINT_URL_S3: relay.endpoint } });
    assert.equal(run.code, 1, run.stderr);
    const lines = run.stdout.split('\n');
    assert.equal(lines.length, 2, run.stdout);
    assert.ok(lines[0].startsWith(`${relay.endpoint}/${moto.bucket}/note.txt?`), run.stdout);
    assert.equal(lines[1], '');
    assert.match(run.stderr, /^skiff: interrupted: cut\.bin: /m);
    assert.match(run.stderr, /1 uploaded, 1 failed/);
  } finally {
    await relay.stop();
    const kept = await app.page.evaluate(() => window.__SKIFF_APP__.db.uploads.list());
    for (const upload of kept.filter((u) => u.key === 'cut.bin')) {
      await moto.aws(['s3api', 'abort-multipart-upload', '--bucket', moto.bucket, '--key', upload.key, '--upload-id', upload.uploadId]);
      await app.page.evaluate((fileId) => window.__SKIFF_APP__.db.uploads.delete(fileId), upload.fileId);
    }
  }
});

test('an unknown bucket names the saved ones, in the language of Settings, with status 2', async () => {
  const run = await skiff(['upload', '--bucket', 'nope', 'note.txt']);
  assert.equal(run.code, 2);
  assert.equal(run.stderr, `skiff: no saved bucket is named "nope" (saved: ${moto.bucket})\n`);
  await setSettings({ locale: 'zh' });
  try {
    const zh = await skiff(['upload', '--bucket', 'nope', 'note.txt']);
    assert.equal(zh.stderr, `skiff：没有名为“nope”的已保存存储桶（已保存：${moto.bucket}）\n`);
  } finally {
    await setSettings({ locale: 'en' });
  }
});

test('a bucket on another S3-compatible service is reached at its own endpoint, path-style', async () => {
  const other = 'cli-other';
  await moto.aws(['s3api', 'create-bucket', '--bucket', other]);
  await app.page.evaluate(({ accessKey, secretKey, endpoint, bucket }) => window.__SKIFF_APP__.db.buckets.put({
    type: 'r2', provider: 'other', endpointUrl: endpoint, region: '', pathStyle: true, bucketName: bucket,
    accountId: '', accessKey, secretKey, customDomain: '', s3Api: '',
  }), { accessKey: moto.accessKey, secretKey: moto.secretKey, endpoint: moto.endpoint, bucket: other });
  // No endpoint variable: the bucket's own endpoint is all the engine is told.
  const run = await skiff(['upload', '--bucket', other, 'note.txt'], { env: {} });
  assert.equal(run.code, 0, run.stderr);
  const out = path.join(dir, 'from-other');
  await moto.aws(['s3api', 'get-object', '--bucket', other, '--key', 'note.txt', out]);
  assert.equal(fs.readFileSync(out, 'utf8'), 'a note\n');
  assert.ok(run.stdout.startsWith(`${moto.endpoint}/${other}/note.txt?`), run.stdout);
});

test('with a public URL the summary comes once, after every link', async () => {
  const [bucket] = await app.page.evaluate(() => window.__SKIFF_APP__.db.buckets.list());
  await app.page.evaluate((bucket) => window.__SKIFF_APP__.db.buckets.put({ ...bucket, customDomain: 'https://cdn.example.com' }), bucket);
  try {
    const run = await skiff(['upload', '--bucket', moto.bucket, 'note.txt', 'album/one.txt']);
    assert.equal(run.code, 0, run.stderr);
    assert.deepEqual(run.stdout.trim().split('\n').sort(), ['https://cdn.example.com/note.txt', 'https://cdn.example.com/one.txt']);
    assert.equal(run.stderr, '2 uploaded, 0 failed\n');
  } finally {
    await app.page.evaluate((bucket) => window.__SKIFF_APP__.db.buckets.put(bucket), bucket);
  }
});

test("the engine's texts come in the language of Settings, with the system's description kept", async () => {
  const english = await skiff(['upload', '--bucket', moto.bucket, 'missing.txt']);
  assert.equal(english.code, 1);
  assert.match(english.stderr, /^skiff: failed: missing\.txt: Cannot read the file's details: No such file or directory \(os error 2\)$/m);
  await setSettings({ locale: 'zh' });
  try {
    const chinese = await skiff(['upload', '--bucket', moto.bucket, 'missing.txt']);
    assert.match(chinese.stderr, /^skiff：失败：missing\.txt：无法获取文件元数据：No such file or directory \(os error 2\)$/m);
  } finally {
    await setSettings({ locale: 'en' });
  }
});

test('a folder with a broken link and a loop: the rest goes, each left-out entry is named, status 1', async () => {
  const folder = path.join(dir, 'linked');
  fs.mkdirSync(folder);
  fs.writeFileSync(path.join(folder, 'kept.txt'), 'kept');
  fs.symlinkSync(path.join(dir, 'nowhere'), path.join(folder, 'dangling'));
  fs.symlinkSync(folder, path.join(folder, 'again'));
  const run = await skiff(['upload', '--bucket', moto.bucket, 'linked']);
  assert.equal(run.code, 1, run.stderr);
  assert.equal(run.stdout.trim().split('\n').length, 1, run.stdout);
  assert.equal(await objectText('linked/kept.txt'), 'kept');
  const lines = run.stderr.trim().split('\n');
  assert.deepEqual(lines.filter((l) => l.startsWith('skiff: skipped: ')).sort(), [
    `skiff: skipped: ${folder}/again: Cannot read the file's details: Too many levels of symbolic links (os error 40)`,
    `skiff: skipped: ${folder}/dangling: Cannot read the file's details: No such file or directory (os error 2)`,
  ]);
  assert.equal(lines.at(-1), '1 uploaded, 2 failed');
});

test('a file named with bytes that are not UTF-8 goes from those bytes, under its readable key', async () => {
  // "naïve.txt" in Latin-1; node cannot pass such bytes as an argument, the shell's printf can.
  fs.writeFileSync(Buffer.concat([Buffer.from(`${dir}/na`), Buffer.from([0xef]), Buffer.from('ve.txt')]), 'latin-1');
  const sent = await run('/bin/sh', ['-c', 'exec "$0" upload --bucket "$1" "$(printf "na\\357ve.txt")"', skiffBin, moto.bucket]);
  assert.equal(sent.code, 0, sent.stderr);
  assert.equal(await objectText('na\uFFFDve.txt'), 'latin-1');
});

test('a file of /proc, whose size reads as 0, goes with what it holds', async () => {
  const sent = await skiff(['upload', '--bucket', moto.bucket, '/proc/version']);
  assert.equal(sent.code, 0, sent.stderr);
  const held = fs.readFileSync('/proc/version', 'utf8');
  assert.ok(held.length > 0);
  assert.equal(await objectText('version'), held);
});

test('ended while its upload is being created, the command leaves nothing open on the service', async () => {
  const file = path.join(dir, 'created.bin');
  fs.writeFileSync(file, crypto.randomBytes(5 * 1024 * 1024 + 1000));
  const openOfKey = async () => ((await moto.aws(['s3api', 'list-multipart-uploads', '--bucket', moto.bucket]))?.Uploads ?? [])
    .filter((u) => u.Key === 'created.bin');
  // The service creates the upload; its answer never reaches the command.
  const relay = await startRelay(moto.port, [{ match: String.raw`^POST \S+\?uploads`, action: 'hold' }], dir);
  try {
    const child = spawn(skiffBin, ['upload', '--bucket', moto.bucket, file], { cwd: dir, env: programEnv({ AWS_ENDPOINT_URL_S3: relay.endpoint }) });
    let stderr = '';
    child.stderr.on('data', (piece) => { stderr += piece; });
    const ended = new Promise((resolve) => child.once('exit', (code) => resolve(code)));
    await waitFor(async () => (await openOfKey()).length > 0, { timeoutMs: 30_000, what: 'the upload open on the service' });
    child.kill('SIGTERM');
    assert.equal(await ended, 1, stderr);
    assert.match(stderr, /skiff: cancelled: created\.bin/);
    assert.deepEqual(await openOfKey(), [], 'nothing left open once the command has ended');
    assert.deepEqual((await app.page.evaluate(() => window.__SKIFF_APP__.db.uploads.list())).filter((r) => r.key === 'created.bin'), []);
  } finally {
    await relay.stop();
  }
});
