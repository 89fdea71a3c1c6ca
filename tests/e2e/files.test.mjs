// Listing and previewing local files through the real bridge.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launchSkiff, invoke } from './harness.mjs';

let app;
let root;

before(async () => {
  root = fs.mkdtempSync(path.join(os.tmpdir(), 'skiff-files-'));
  fs.mkdirSync(path.join(root, 'album', 'sub 2'), { recursive: true });
  fs.writeFileSync(path.join(root, 'album', 'a.jpg'), Buffer.from([1, 2, 3]));
  fs.writeFileSync(path.join(root, 'album', 'sub 2', '笔记.txt'), 'first\r\nsecond\n');
  // Enough files that listing them takes a while, for the concurrency case.
  for (let f = 0; f < 40; f++) {
    const folder = path.join(root, 'big', `f${f}`);
    fs.mkdirSync(folder, { recursive: true });
    for (let i = 0; i < 500; i++) fs.writeFileSync(path.join(folder, `${i}`), '');
  }
  app = await launchSkiff();
});

after(async () => {
  await app?.close();
  fs.rmSync(root, { recursive: true, force: true });
});

test('get_file_details lists a folder with paths relative to its parent', async () => {
  const res = await invoke(app.page, 'get_file_details', { path: path.join(root, 'album') });
  assert.equal(res.ok, true, JSON.stringify(res));
  const byRelative = Object.fromEntries(res.value.map((e) => [e.relativePath, e]));
  assert.deepEqual(Object.keys(byRelative).sort(), ['/album/a.jpg', '/album/sub 2/笔记.txt']);
  const entry = byRelative['/album/sub 2/笔记.txt'];
  assert.deepEqual(Object.keys(entry), ['id', 'path', 'relativePath', 'isDir']);
  assert.equal(entry.path, path.join(root, 'album', 'sub 2', '笔记.txt'));
  assert.equal(entry.isDir, false);
  assert.match(entry.id, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);

  const missing = await invoke(app.page, 'get_file_details', { path: path.join(root, 'nope') });
  assert.deepEqual(missing, { ok: false, error: '无法获取文件元数据：No such file or directory (os error 2)', errorType: 'string' });
});

test('preview_file answers text, a data URL, or the exact failure text', async () => {
  const cases = [
    [path.join(root, 'album', 'sub 2', '笔记.txt'), { ok: true, value: 'first\r\nsecond\n' }],
    [path.join(root, 'album', 'a.jpg'), { ok: true, value: 'data:image/jpg;base64,AQID' }],
    [path.join(root, 'album'), { ok: false, error: '不支持的文件类型', errorType: 'string' }],
    [path.join(root, 'missing.txt'), { ok: false, error: '无法获取文件元数据：No such file or directory (os error 2)', errorType: 'string' }],
  ];
  for (const [file, expected] of cases) assert.deepEqual(await invoke(app.page, 'preview_file', { path: file }), expected, file);
});

test('a slow listing does not hold up a quick one sent after it', async () => {
  const order = await app.page.evaluate(async (big, small) => {
    const finished = [];
    const slow = window.__SKIFF__.invoke('get_file_details', { path: big }).then((r) => finished.push(['big', r.length]));
    const quick = window.__SKIFF__.invoke('preview_file', { path: small }).then(() => finished.push(['small']));
    await Promise.all([slow, quick]);
    return finished;
  }, path.join(root, 'big'), path.join(root, 'album', 'sub 2', '笔记.txt'));
  assert.deepEqual(order, [['small'], ['big', 20000]]);
});
