// Buckets on services other than R2 and the proxy setting, through the real
// program's own controls and no endpoint variable: moto as an "Other
// S3-compatible" service (path-style), an "Amazon S3" bucket whose requests
// reach a loopback TLS relay standing in for s3.<region>.amazonaws.com (the
// test-only SKIFF_TEST_CONNECT_TO sends that host's connections there), and a
// manual proxy (tinyproxy) that the Settings screen checks when it is saved.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import os from 'node:os';
import path from 'node:path';
import {
  startMoto, startTlsFront, startProxy, launchSkiff, chooseBucket, pressUpload, invoke, freePort, waitFor, ensureArtifactsDir,
} from './harness.mjs';

const REGION = 'eu-west-2';
const AWS_HOST = (bucket) => `${bucket}.s3.${REGION}.amazonaws.com`;

let moto;
let tls;
let proxy;
let relay;
let scratch;
let app;

const page = () => app.page;
const rows = () => page().$$eval('.bucket-row', (els) => els.map((el) => ({
  provider: el.querySelector('.bucket-provider')?.textContent ?? null,
  lines: [...el.querySelectorAll('.bucket-line')].map((l) => l.textContent),
})));
const storedBuckets = () => page().evaluate(() => window.__SKIFF_APP__.db.buckets.list());
const settings = () => page().evaluate(() => window.__SKIFF_APP__.appState.appSetting.value);
const tunnels = () => proxy.log().split('\n').filter((l) => l.includes(`CONNECT localhost:${tls.port} `)).length;

async function shot(name) {
  await page().screenshot({ path: path.join(ensureArtifactsDir(), `providers-${name}.png`) });
}

async function openScreen(route, selector) {
  await page().click(`.nav-entry[data-route="${route}"]`);
  await page().waitForSelector(selector);
}

/** Replaces a field's text the way a user does. */
async function fill(selector, text) {
  await page().click(selector, { clickCount: 3 });
  await page().keyboard.press('Backspace');
  await page().keyboard.type(text);
}

/** Adds a bucket in the dialog: the service, its fields, the path-style switch, then Check and Save. */
async function addBucket(provider, fields, { pathStyle = false, shotName } = {}) {
  await openScreen('/setting', '.settings-page');
  const before = (await storedBuckets()).length;
  await page().click('.buckets-add');
  await page().waitForSelector('.bucket-form-view');
  await page().click(`.provider-choice input[value="${provider}"]`);
  for (const [name, value] of Object.entries(fields)) await fill(`.bucket-dialog input[name="${name}"]`, value);
  if (pathStyle) await page().click('.bucket-dialog input[name="pathStyle"]');
  if (shotName) await shot(shotName);
  await page().click('.bucket-check');
  await page().waitForSelector('.bucket-save', { timeout: 60_000 }).catch(async (e) => {
    const error = await page().$eval('.bucket-check-error', (el) => el.textContent).catch(() => null);
    throw new Error(`the check did not pass (${error}): ${e.message}\n${moto.logs()}`);
  });
  await page().click('.bucket-save');
  await waitFor(async () => (await page().$('.modal-backdrop')) === null, { what: 'the dialog to close' });
  await waitFor(async () => (await rows()).length === before + 1, { what: 'the new row' });
  return (await storedBuckets()).at(-1);
}

/** Queues one text on the Upload screen for the bucket and presses Upload; resolves when moto holds it. */
async function uploadText(bucket, key, text) {
  await openScreen('/', '.upload-page');
  await chooseBucket(page(), bucket.id);
  await page().evaluate(({ key, text }) => {
    window.__SKIFF_APP__.appState.files.value = [
      { id: `e2e-${key}`, type: 'text', source: { fileContent: text }, remoteFilename: key, remoteFilenamePrefix: '' },
    ];
  }, { key, text });
  await pressUpload(page());
  const file = path.join(scratch, key.replaceAll('/', '_'));
  await waitFor(async () => {
    try {
      await moto.aws(['s3api', 'get-object', '--bucket', moto.bucket, '--key', key, file]);
      return true;
    } catch {
      return false;
    }
  }, { timeoutMs: 60_000, what: `${key} on moto` });
  assert.equal(fs.readFileSync(file, 'utf8'), text);
}

/**
 * A TLS server for one AWS host name (its certificate signed by a CA made
 * here) that notes every request and passes it on to moto unchanged, Host
 * header included: moto takes the bucket from a virtual-hosted name.
 */
async function startAwsRelay(hostName, upstreamPort) {
  const file = (name) => path.join(scratch, name);
  const openssl = (...args) => execFileSync('openssl', args, { stdio: ['ignore', 'ignore', 'pipe'] });
  const ec = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes'];
  openssl('req', '-x509', ...ec, '-keyout', file('relay-ca.key'), '-out', file('relay-ca.pem'), '-days', '2',
    '-subj', '/CN=Skiff e2e relay CA');
  openssl('req', ...ec, '-keyout', file('relay.key'), '-out', file('relay.csr'), '-subj', `/CN=${hostName}`);
  fs.writeFileSync(file('relay-san.ext'), `subjectAltName=DNS:${hostName}\n`);
  openssl('x509', '-req', '-in', file('relay.csr'), '-CA', file('relay-ca.pem'), '-CAkey', file('relay-ca.key'),
    '-CAcreateserial', '-out', file('relay.pem'), '-days', '2', '-extfile', file('relay-san.ext'));

  const seen = [];
  const server = https.createServer({ key: fs.readFileSync(file('relay.key')), cert: fs.readFileSync(file('relay.pem')) },
    (req, res) => {
      seen.push({ method: req.method, host: req.headers.host, url: req.url, authorization: req.headers.authorization ?? '' });
      const upstream = http.request({ host: '127.0.0.1', port: upstreamPort, method: req.method, path: req.url, headers: req.headers },
        (answer) => {
          res.writeHead(answer.statusCode, answer.headers);
          answer.pipe(res);
        });
      upstream.on('error', () => res.destroy());
      req.pipe(upstream);
    });
  const port = await freePort();
  await new Promise((resolve) => server.listen(port, '127.0.0.1', resolve));
  return { port, caFile: file('relay-ca.pem'), seen, stop: () => new Promise((resolve) => server.close(resolve)) };
}

before(async () => {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'skiff-providers-'));
  moto = await startMoto({ auth: true });
  tls = await startTlsFront({ upstreamPort: moto.port });
  proxy = await startProxy();
  relay = await startAwsRelay(AWS_HOST(moto.bucket), moto.port);
  const trusted = path.join(scratch, 'trusted.pem');
  fs.writeFileSync(trusted, fs.readFileSync(tls.caFile, 'utf8') + fs.readFileSync(relay.caFile, 'utf8'));
  app = await launchSkiff({
    env: {
      AWS_CA_BUNDLE: trusted,
      SKIFF_TEST_CONNECT_TO: `${AWS_HOST(moto.bucket)}:443:127.0.0.1:${relay.port}`,
      // No system proxy, whatever the calling shell says: the manual one is the only one.
      https_proxy: '', HTTPS_PROXY: '', all_proxy: '', ALL_PROXY: '',
    },
  });
  await page().waitForSelector('.frame:not(.unsettled)', { timeout: 15_000 });
  await page().evaluate(() => window.__SKIFF_APP__.appState.updateSettings({ autoCopyLinks: false }));
});

after(async () => {
  await app?.close();
  await relay?.stop();
  await proxy?.stop();
  await tls?.stop();
  await moto?.stop();
  if (scratch) fs.rmSync(scratch, { recursive: true, force: true });
});

test('a bucket record from before any provider existed loads as Cloudflare R2, its form unchanged', async () => {
  await page().evaluate(() => window.__SKIFF_APP__.db.buckets.put(
    { type: 'r2', bucketName: 'old-bucket', accountId: 'acct0001', accessKey: 'k', secretKey: 's', customDomain: '', s3Api: '' }));
  await openScreen('/setting', '.settings-page');
  await waitFor(async () => (await rows()).length === 1, { what: 'the old row' });
  assert.deepEqual((await rows())[0], {
    provider: 'Cloudflare R2',
    lines: ['Bucket: old-bucket', 'Account ID: acct0001', 'No public URL: links are temporary, valid for 7 days'],
  });
  await page().click('.bucket-row .bucket-edit');
  await page().waitForSelector('.bucket-form-view input[name="s3Api"]');
  assert.equal(await page().$eval('.provider-choice input[value="r2"]', (el) => el.checked), true);
  assert.equal(await page().$eval('.dialog-title', (el) => el.textContent), 'Add Cloudflare R2 Bucket');
  await page().click('.bucket-cancel');
  await waitFor(async () => (await page().$('.modal-backdrop')) === null, { what: 'the dialog to close' });
});

test('Other S3-compatible: moto by its endpoint, path-style, default region; checked, listed, uploaded to, linked', async () => {
  const bucket = await addBucket('other', {
    endpointUrl: moto.endpoint, bucketName: moto.bucket, accessKey: moto.accessKey, secretKey: moto.secretKey,
  }, { pathStyle: true, shotName: 'other-form' });
  assert.deepEqual({ provider: bucket.provider, endpointUrl: bucket.endpointUrl, region: bucket.region ?? '', pathStyle: bucket.pathStyle },
    { provider: 'other', endpointUrl: moto.endpoint, region: '', pathStyle: true });
  assert.deepEqual((await rows()).at(-1), {
    provider: 'Other S3-compatible',
    lines: [`Bucket: ${moto.bucket}`, `Endpoint: ${moto.endpoint} (us-east-1)`, 'No public URL: links are temporary, valid for 7 days'],
  });
  await shot('other-listed');

  await uploadText(bucket, 'other/hello.txt', 'hello through the endpoint');

  // A temporary link for the bucket's endpoint and region (moto with authentication cannot check
  // query signatures; links are fetched for real in the engine's own tests).
  const link = await invoke(page(), 'r2_presign_url', {
    bucketName: moto.bucket, accountId: '', accessKey: moto.accessKey, secretKey: moto.secretKey, key: 'other/hello.txt',
    expiresIn: 600, endpoint: { url: moto.endpoint, region: 'us-east-1', pathStyle: true },
  });
  assert.equal(link.ok, true, JSON.stringify(link));
  assert.ok(link.value.startsWith(`${moto.endpoint}/${moto.bucket}/other/hello.txt?`), link.value);
  assert.match(link.value, /X-Amz-Credential=[^&]*%2Fus-east-1%2Fs3%2Faws4_request/);
});

test('Amazon S3: the regional endpoint, the bucket in the host name, signed for the bucket\'s region', async () => {
  const bucket = await addBucket('aws', {
    bucketName: moto.bucket, region: REGION, accessKey: moto.accessKey, secretKey: moto.secretKey,
  }, { shotName: 'aws-form' });
  assert.deepEqual((await rows()).at(-1).lines.slice(0, 2),
    [`Bucket: ${moto.bucket}`, `Endpoint: https://s3.${REGION}.amazonaws.com (${REGION})`]);
  const checked = relay.seen.length;
  assert.ok(checked > 0, 'the check reached the relay');

  await uploadText(bucket, 'aws/hello.txt', 'hello, Amazon');
  const put = relay.seen.slice(checked).find((r) => r.method === 'PUT');
  assert.ok(put, JSON.stringify(relay.seen));
  assert.deepEqual({ host: put.host, url: put.url }, { host: AWS_HOST(moto.bucket), url: '/aws/hello.txt' });
  for (const request of relay.seen) {
    assert.equal(request.host, AWS_HOST(moto.bucket));
    assert.match(request.authorization, new RegExp(`^AWS4-HMAC-SHA256 Credential=${moto.accessKey}/\\d{8}/${REGION}/s3/aws4_request,`));
  }
});

test('Manual proxy: refused unless http://host:port, then every request goes through its tunnel', async () => {
  await openScreen('/setting', '.settings-page');
  await page().click('.proxy-panel input[value="manual"]');
  await page().waitForSelector('#proxy-url');
  await fill('#proxy-url', `127.0.0.1:${proxy.port}`);
  await page().click('.proxy-save');
  await page().waitForSelector('.proxy-hint.field-error');
  assert.equal(await page().$eval('.proxy-hint', (el) => el.textContent), 'The proxy must be http://host:port, such as http://127.0.0.1:7890');
  assert.equal((await settings()).proxyMode, 'system', 'a refused address changes nothing');

  await fill('#proxy-url', `${proxy.url}/`);
  await page().click('.proxy-save');
  await waitFor(async () => (await settings()).proxyMode === 'manual', { what: 'the manual proxy saved' });
  assert.equal((await settings()).proxyUrl, proxy.url);
  await shot('proxy-saved');

  const bucket = await addBucket('other', {
    endpointUrl: tls.url, bucketName: moto.bucket, accessKey: moto.accessKey, secretKey: moto.secretKey,
  }, { pathStyle: true });
  const afterCheck = tunnels();
  assert.ok(afterCheck > 0, `the check went through the proxy\n${proxy.log()}`);
  await uploadText(bucket, 'proxied/hello.txt', 'hello through the tunnel');
  assert.ok(tunnels() > afterCheck, `the upload went through the proxy\n${proxy.log()}`);

  // "No proxy" applies at once: the next check goes straight to the TLS front.
  await openScreen('/setting', '.settings-page');
  const stored = (await storedBuckets()).length;
  await waitFor(async () => (await rows()).length === stored, { what: 'the bucket list' });
  await page().click('.proxy-panel input[value="none"]');
  await waitFor(async () => (await settings()).proxyMode === 'none', { what: 'no proxy' });
  const before = tunnels();
  const direct = await invoke(page(), 'r2_ping', {
    bucketName: moto.bucket, accountId: '', accessKey: moto.accessKey, secretKey: moto.secretKey,
    endpoint: { url: tls.url, region: 'us-east-1', pathStyle: true }, proxy: { mode: 'none' },
  });
  assert.deepEqual(direct, { ok: true, value: null });
  assert.equal(tunnels(), before);
});
