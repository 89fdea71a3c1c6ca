// Animated pictures through each picture option, in the real program against
// moto: an APNG, an animated WebP (made with img2webp) and a GIF of three
// frames each arrive with all their frames: as a copy the option kept them
// through (metadata removal of a PNG or a WebP), written anew as an animated
// WebP (conversion, and scaling of a WebP), or as the original bytes, the
// Transfer row then naming the option that was not applied.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { onMotoBucketForFile, uploadFromScreen } from './harness.mjs';
import { writePng } from './png.mjs';

const setup = onMotoBucketForFile('animations');
const page = () => setup.app.page;

const WIDTH = 16;
const HEIGHT = 12;
const COLOURS = ['#c81e1e', '#1ec81e', '#1e1ec8'];

const chunk = (type, data) => {
  const head = Buffer.alloc(4);
  head.writeUInt32BE(data.length);
  const typed = Buffer.concat([Buffer.from(type, 'latin1'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(zlib.crc32(typed));
  return Buffer.concat([head, typed, crc]);
};
const u32 = (...values) => Buffer.concat(values.map((v) => { const b = Buffer.alloc(4); b.writeUInt32BE(v); return b; }));

/** An APNG of one colour a frame: acTL, then fcTL with IDAT (the still picture too) or fdAT. */
function apng() {
  const rows = (colour) => {
    const rgb = Buffer.from(colour.slice(1), 'hex');
    return zlib.deflateSync(Buffer.concat(Array.from({ length: HEIGHT }, () => Buffer.concat([Buffer.from([0]), ...Array(WIDTH).fill(rgb)]))));
  };
  const parts = [Buffer.from('89504e470d0a1a0a', 'hex'), chunk('IHDR', Buffer.concat([u32(WIDTH, HEIGHT), Buffer.from([8, 2, 0, 0, 0])]))];
  parts.push(chunk('acTL', u32(COLOURS.length, 0)));
  let sequence = 0;
  COLOURS.forEach((colour, i) => {
    parts.push(chunk('fcTL', Buffer.concat([u32(sequence++, WIDTH, HEIGHT, 0, 0), Buffer.from([0, 10, 0, 100, 0, 0])])));
    parts.push(i === 0 ? chunk('IDAT', rows(colour)) : chunk('fdAT', Buffer.concat([u32(sequence++), rows(colour)])));
  });
  parts.push(chunk('IEND', Buffer.alloc(0)));
  return Buffer.concat(parts);
}

/** A GIF89a of one colour a frame: LZW literals with a clear code after every two, so every code stays 3 bits. */
function gif() {
  const screen = Buffer.alloc(7);
  screen.writeUInt16LE(WIDTH, 0);
  screen.writeUInt16LE(HEIGHT, 2);
  screen[4] = 0x81; // a global table of 4 colours
  const parts = [Buffer.from('GIF89a'), screen, ...COLOURS.map((c) => Buffer.from(c.slice(1), 'hex')), Buffer.alloc(3)];
  parts.push(Buffer.from('21ff0b', 'hex'), Buffer.from('NETSCAPE2.0'), Buffer.from('0301000000', 'hex'));
  COLOURS.forEach((_, frame) => {
    parts.push(Buffer.from('21f904000a000000', 'hex'));
    const descriptor = Buffer.alloc(10);
    descriptor[0] = 0x2c;
    descriptor.writeUInt16LE(WIDTH, 5);
    descriptor.writeUInt16LE(HEIGHT, 7);
    parts.push(descriptor, Buffer.from([2]));
    const codes = [4];
    for (let i = 0; i < WIDTH * HEIGHT; i++) codes.push(frame, ...(i % 2 ? [4] : []));
    codes.push(5);
    const packed = [];
    let bits = 0;
    let held = 0;
    for (const code of codes) {
      bits |= code << held;
      held += 3;
      while (held >= 8) { packed.push(bits & 0xff); bits >>= 8; held -= 8; }
    }
    if (held > 0) packed.push(bits & 0xff);
    for (let at = 0; at < packed.length; at += 255) {
      const block = packed.slice(at, at + 255);
      parts.push(Buffer.from([block.length, ...block]));
    }
    parts.push(Buffer.from([0]));
  });
  parts.push(Buffer.from(';'));
  return Buffer.concat(parts);
}

/** The frames a file holds: an APNG's fcTL chunks, a WebP's ANMF chunks, a GIF's image descriptors; 1 for a still picture. */
function framesOf(bytes) {
  let frames = 0;
  if (bytes.subarray(1, 4).toString() === 'PNG') {
    for (let at = 8; at + 8 <= bytes.length; at += 12 + bytes.readUInt32BE(at)) frames += bytes.toString('latin1', at + 4, at + 8) === 'fcTL';
  } else if (bytes.subarray(0, 4).toString() === 'RIFF') {
    for (let at = 12; at + 8 <= bytes.length;) {
      const length = bytes.readUInt32LE(at + 4);
      frames += bytes.toString('latin1', at, at + 4) === 'ANMF';
      at += 8 + length + (length & 1);
    }
  } else {
    const table = (flags) => (flags & 0x80 ? 3 << ((flags & 7) + 1) : 0);
    const subBlocks = (at) => { while (bytes[at] !== 0) at += 1 + bytes[at]; return at + 1; };
    for (let at = 13 + table(bytes[10]); at < bytes.length && bytes[at] !== 0x3b;) {
      if (bytes[at] === 0x21) at = subBlocks(at + 2);
      else { frames += 1; at = subBlocks(at + 10 + table(bytes[at + 9]) + 1); }
    }
  }
  return Math.max(frames, 1);
}

const OFF = { imageStripMetadata: false, imageScaleDown: false, imageConvertWebp: false, imageCompress: false, watermarkKind: 'off' };
// Each option, and what becomes of each animation: 'copy' (the same kind of
// file, kept through the option), 'webp' (an animated WebP under a .webp key),
// 'as is' (an option that does nothing to that kind), or the option the row
// names as not applied.
const OPTIONS = [
  { name: 'strip', settings: { imageStripMetadata: true }, outcome: { png: 'copy', webp: 'copy', gif: 'metadata removal' } },
  { name: 'scale', settings: { imageScaleDown: true, imageMaxWidth: 8, imageMaxHeight: 8 }, outcome: { png: 'scaling', webp: 'webp', gif: 'scaling' } },
  { name: 'webp', settings: { imageConvertWebp: true, imageWebpQuality: 60 }, outcome: { png: 'WebP', webp: 'webp', gif: 'webp' } },
  { name: 'palette', settings: { imageCompress: true, imagePngMode: 'palette' }, outcome: { png: 'compression', webp: 'as is', gif: 'as is' } },
  { name: 'watermark', settings: { watermarkKind: 'text', watermarkText: 'mark', watermarkMinSize: 0 }, outcome: { png: 'watermark', webp: 'watermark', gif: 'watermark' } },
];

test('an APNG, an animated WebP and a GIF keep all their frames through every option, or go as they are with a note', async () => {
  const framesDir = fs.mkdtempSync(path.join(setup.scratch, 'frames-'));
  const framePngs = COLOURS.map((colour, i) => {
    const file = path.join(framesDir, `${i}.png`);
    fs.writeFileSync(file, writePng(WIDTH, HEIGHT, () => colour));
    return file;
  });
  const webp = path.join(setup.scratch, 'moving-webp.webp');
  execFileSync('img2webp', ['-loop', '0', '-lossless', '-d', '100', ...framePngs, '-o', webp], { stdio: 'pipe' });
  const pictures = { png: path.join(setup.scratch, 'moving-png.png'), webp, gif: path.join(setup.scratch, 'moving-gif.gif') };
  fs.writeFileSync(pictures.png, apng());
  fs.writeFileSync(pictures.gif, gif());
  for (const file of Object.values(pictures)) assert.equal(framesOf(fs.readFileSync(file)), 3, file);

  for (const option of OPTIONS) {
    const items = Object.entries(pictures).map(([kind, filePath]) => ({
      id: `${option.name}-${kind}`, type: 'file', source: { filePath }, remoteFilename: path.basename(filePath), remoteFilenamePrefix: option.name,
    }));
    await uploadFromScreen(page(), items, { ...OFF, ...option.settings });
    for (const [kind, file] of Object.entries(pictures)) {
      const what = `${option.name} on ${kind}`;
      const outcome = option.outcome[kind];
      const key = `${option.name}/${outcome === 'webp' ? path.basename(file).replace(/\.\w+$/, '.webp') : path.basename(file)}`;
      const listed = ((await setup.moto.aws(['s3api', 'list-objects-v2', '--bucket', setup.moto.bucket, '--prefix', option.name]))?.Contents ?? []).map((o) => o.Key);
      assert.ok(listed.includes(key), `${what}: ${listed.join(', ')}`);
      const stored = fs.readFileSync(await setup.download(key));
      assert.equal(framesOf(stored), 3, what);
      const note = await page().$eval(`.transfer-row[data-file-id="${option.name}-${kind}"] .transfer-status`,
        (el) => el.querySelector('.transfer-animation')?.textContent ?? null);
      if (outcome === 'copy' || outcome === 'webp') {
        const kindOf = (bytes) => bytes.subarray(0, 4).toString('hex');
        assert.equal(kindOf(stored), outcome === 'copy' ? kindOf(fs.readFileSync(file)) : kindOf(Buffer.from('RIFF')), what);
        assert.equal(note, null, what);
      } else {
        assert.ok(stored.equals(fs.readFileSync(file)), `${what}: the original bytes`);
        assert.equal(note, outcome === 'as is' ? null : ` · animation kept: ${outcome} not applied`, what);
      }
    }
  }
  await page().evaluate(() => window.__SKIFF_APP__.appState.updateSettings({ locale: 'zh' }));
  await page().waitForFunction(() => document.querySelector('.transfer-row[data-file-id="watermark-gif"] .transfer-animation')?.textContent === ' · 保留动画：未应用水印');
  await page().evaluate(() => window.__SKIFF_APP__.appState.updateSettings({ locale: 'en' }));
});
