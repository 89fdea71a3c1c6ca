// Shared helpers for the end-to-end tests: a loopback S3 server (moto), the
// real Skiff executable driven over the DevTools protocol, and a look at the
// native X windows. Everything started here is stopped by its own stop/close,
// and whatever is still running when the test process goes away is killed.
import { spawn, execFile, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';
import { before, after } from 'node:test';
import { promisify } from 'node:util';
import puppeteer from 'puppeteer-core';
import x11 from 'x11';

const execFileP = promisify(execFile);
const here = path.dirname(fileURLToPath(import.meta.url));

export const repoRoot = path.resolve(here, '..', '..');
export const skiffBin = process.env.SKIFF_BIN || path.join(repoRoot, 'build', 'skiff');
export const artifactsDir = process.env.SKIFF_E2E_ARTIFACTS || path.join(repoRoot, 'build', 'e2e-artifacts');
export const APP_URL = 'skiff://app/index.html';

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The upload server's token is random, made at the first start: `withTokenMade`
// writes a stored record's token as this when it is one, so that records compare.
export const TOKEN_MADE = '(32 hexadecimal digits)';
export function withTokenMade(record) {
  return /^[0-9a-f]{32}$/.test(record?.uploadServerToken) ? { ...record, uploadServerToken: TOKEN_MADE } : record;
}

// Record 1 of the settings as a new profile writes it: every field with its
// default, so a field added without a default (or a changed default) shows.
export const DEFAULT_SETTINGS = Object.freeze({
  id: 1, sidebarCollapsed: false, locale: 'en', linkFormat: 'url', linkTemplate: '{url}', autoCopyLinks: true,
  presignValidity: 604800, nameTemplate: '{dir}{name}.{ext}',
  imageStripMetadata: false, imageScaleDown: false, imageMaxWidth: 1920, imageMaxHeight: 1920, imageConvertWebp: false,
  imageWebpQuality: 80, imageCompress: false, imageJpegQuality: 85, imagePngMode: 'lossless', imageConvertHeif: true,
  imageHeifFormat: 'jpg',
  watermarkKind: 'off', watermarkText: '', watermarkFontSize: 32, watermarkColour: '#ffffff', watermarkOpacity: 60,
  watermarkPicture: '', watermarkShare: 20, watermarkPlace: 'bottom-right', watermarkMargin: 16, watermarkMinSize: 400,
  keepInTray: true, trayNoticeShown: false, quickShortcutEnabled: true, quickShortcut: 'Ctrl+Alt+U', notifyBatches: true,
  proxyMode: 'system', proxyUrl: '',
  connectionsPerBatch: 16, partsPerFile: 16, autoResume: true,
  uploadServerEnabled: false, uploadServerPort: 36677, uploadServerToken: TOKEN_MADE,
  uploadServerSameUser: false, uploadServerFormLimitMiB: 1024,
});

/** Resolves with `value` after `ms`, without keeping the process alive. */
export const delay = (ms, value) => new Promise((r) => setTimeout(r, ms, value).unref());

// ---------------------------------------------------------------------------
// Cleanup of everything we start.
//
// Each child runs in its own process group so that stopping it also stops
// whatever it spawned (QtWebEngineProcess, moto's workers). Groups still alive
// when this process exits are killed synchronously from the 'exit' handler;
// run.sh additionally kills the groups (and removes the folders) listed in
// SKIFF_E2E_RUNDIR in case this process itself was killed hard.

const liveGroups = new Map(); // pgid -> { dirs: [] }
const runDir = process.env.SKIFF_E2E_RUNDIR;

// The registration file holds the group id on its first line and the
// folders to remove on the following ones.
function trackGroup(pid, dirs = []) {
  liveGroups.set(pid, { dirs });
  if (runDir) {
    try { fs.writeFileSync(path.join(runDir, `pgid.${pid}`), [pid, ...dirs, ''].join('\n')); } catch { /* best effort */ }
  }
}

function untrackGroup(pid) {
  const entry = liveGroups.get(pid);
  liveGroups.delete(pid);
  if (runDir) {
    try { fs.rmSync(path.join(runDir, `pgid.${pid}`), { force: true }); } catch { /* best effort */ }
  }
  for (const d of entry?.dirs ?? []) fs.rmSync(d, { recursive: true, force: true });
}

function killGroup(pid, signal) {
  try { process.kill(-pid, signal); return true; } catch { return false; }
}

function killAllNow() {
  for (const pid of [...liveGroups.keys()]) {
    killGroup(pid, 'SIGKILL');
    untrackGroup(pid);
  }
}

process.on('exit', killAllNow);
for (const [sig, code] of [['SIGINT', 130], ['SIGTERM', 143], ['SIGHUP', 129]]) {
  process.once(sig, () => process.exit(code)); // 'exit' does the killing
}

export function spawnGroup(cmd, args, { ownedDirs = [], ...opts }) {
  const proc = spawn(cmd, args, { ...opts, detached: true });
  if (proc.pid) trackGroup(proc.pid, ownedDirs);
  else for (const d of ownedDirs) fs.rmSync(d, { recursive: true, force: true });
  proc.on('error', (e) => { proc.spawnError = e; });
  proc.running = () => !proc.spawnError && proc.exitCode === null && proc.signalCode === null;
  proc.exited = new Promise((resolve) => {
    proc.once('exit', (code, signal) => resolve({ code, signal }));
    proc.once('error', (err) => resolve({ code: null, signal: null, error: err }));
  });
  return proc;
}

// Stop a process group: SIGTERM, then SIGKILL if the leader lingers. Helpers
// left in the group are killed in any case.
export async function stopGroup(proc, graceMs = 5000) {
  const pid = proc.pid;
  if (!pid || !liveGroups.has(pid)) return;
  if (proc.running()) {
    killGroup(pid, 'SIGTERM');
    if ((await Promise.race([proc.exited, delay(graceMs, 'timeout')])) === 'timeout') {
      killGroup(pid, 'SIGKILL');
      await proc.exited;
    }
  }
  killGroup(pid, 'SIGKILL');
  untrackGroup(pid);
}

// Keep the tail of a stream in memory for diagnostics.
function collect(stream, limit = 1 << 20) {
  let buf = '';
  stream?.setEncoding('utf8');
  stream?.on('data', (d) => {
    buf += d;
    if (buf.length > limit) buf = buf.slice(-limit);
  });
  return () => buf;
}

// ---------------------------------------------------------------------------

// Ports handed out by this process; the kernel may offer a just-released
// port again, and two launches started together must not share one.
const issuedPorts = new Set();

export async function freePort() {
  for (;;) {
    const port = await new Promise((resolve, reject) => {
      const srv = net.createServer();
      srv.unref();
      srv.once('error', reject);
      srv.listen(0, '127.0.0.1', () => {
        const { port } = srv.address();
        srv.close(() => resolve(port));
      });
    });
    if (!issuedPorts.has(port)) {
      issuedPorts.add(port);
      return port;
    }
  }
}

function tcpOpen(port) {
  return new Promise((resolve) => {
    const s = net.connect({ host: '127.0.0.1', port });
    s.once('connect', () => { s.destroy(); resolve(true); });
    s.once('error', () => resolve(false));
  });
}

// ---------------------------------------------------------------------------
// moto

const S3_ALL_POLICY = JSON.stringify({
  Version: '2012-10-17',
  Statement: [{ Effect: 'Allow', Action: 's3:*', Resource: '*' }],
});

/**
 * Start moto_server on a free loopback port with one bucket.
 *
 * With auth, every request after setup must be signed with the returned keys:
 * moto lets the first INITIAL_NO_AUTH_ACTION_COUNT requests through unsigned,
 * which covers creating the IAM user, its policy and its key; the bucket is
 * then created with those keys, already under authentication.
 */
export async function startMoto({ auth = false, bucket = 'skiff-e2e' } = {}) {
  const port = await freePort();
  const endpoint = `http://127.0.0.1:${port}`;
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'skiff-moto-'));
  const env = { ...process.env };
  const SETUP_REQUESTS = 3; // create-user, put-user-policy, create-access-key
  if (auth) env.INITIAL_NO_AUTH_ACTION_COUNT = String(SETUP_REQUESTS);
  else delete env.INITIAL_NO_AUTH_ACTION_COUNT;

  const proc = spawnGroup('moto_server', ['-H', '127.0.0.1', '-p', String(port)], {
    env,
    stdio: ['ignore', 'pipe', 'pipe'],
    ownedDirs: [scratch],
  });
  const out = collect(proc.stdout);
  const err = collect(proc.stderr);
  const logs = () => `moto stdout:\n${out()}\nmoto stderr:\n${err()}`;
  const stop = () => stopGroup(proc);

  try {
    // Wait for the port without sending HTTP: an unsigned request would use
    // up one of the free setup requests.
    const deadline = Date.now() + 30_000;
    while (!(await tcpOpen(port))) {
      if (!proc.running()) throw new Error(`moto_server exited early ${proc.spawnError ?? ''}\n${logs()}`);
      if (Date.now() > deadline) throw new Error(`moto_server did not listen within 30 s\n${logs()}`);
      await sleep(100);
    }

    let accessKey = 'skiff-e2e-key';
    let secretKey = 'skiff-e2e-secret';
    const awsEnv = (id, secret) => ({
      AWS_ACCESS_KEY_ID: id,
      AWS_SECRET_ACCESS_KEY: secret,
      AWS_DEFAULT_REGION: 'us-east-1',
      AWS_MAX_ATTEMPTS: '1', // a retry would spend a free setup request
      AWS_RETRY_MODE: 'standard',
      AWS_EC2_METADATA_DISABLED: 'true',
      AWS_CONFIG_FILE: path.join(scratch, 'aws-config'),
      AWS_SHARED_CREDENTIALS_FILE: path.join(scratch, 'aws-credentials'),
      AWS_PAGER: '',
    });
    const setupEnv = awsEnv('setup', 'setup');

    if (auth) {
      const user = 'skiff-e2e';
      await awsCli(endpoint, setupEnv, ['iam', 'create-user', '--user-name', user]);
      await awsCli(endpoint, setupEnv, ['iam', 'put-user-policy', '--user-name', user,
        '--policy-name', 's3-all', '--policy-document', S3_ALL_POLICY]);
      const key = await awsCli(endpoint, setupEnv, ['iam', 'create-access-key', '--user-name', user]);
      accessKey = key.AccessKey.AccessKeyId;
      secretKey = key.AccessKey.SecretAccessKey;
    }
    await awsCli(endpoint, awsEnv(accessKey, secretKey), ['s3api', 'create-bucket', '--bucket', bucket]);

    return {
      endpoint, port, accessKey, secretKey, bucket, stop, logs,
      /** Run the aws CLI against this server; `creds` overrides the keys. */
      aws: (args, creds = {}) => awsCli(endpoint,
        awsEnv(creds.accessKey ?? accessKey, creds.secretKey ?? secretKey), args),
    };
  } catch (e) {
    await stop();
    throw e;
  }
}

/**
 * The engine tests' fault relay in front of the S3 server on `upstreamPort`,
 * with the given rules (see engine/tests/s3/fault_relay.py); its log of
 * requests goes into `dir`. Resolves once it listens.
 */
export async function startRelay(upstreamPort, rules, dir) {
  const log = path.join(dir, 'relay.log');
  const proc = spawnGroup('python3', [path.join(repoRoot, 'engine/tests/s3/fault_relay.py'), String(upstreamPort), JSON.stringify(rules), log], {
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  const port = await new Promise((resolve, reject) => {
    readline.createInterface({ input: proc.stdout }).once('line', (line) => resolve(Number(line)));
    proc.once('exit', () => reject(new Error('the fault relay exited')));
  });
  const requests = () => (fs.existsSync(log) ? fs.readFileSync(log, 'utf8').trim().split('\n').filter(Boolean).map((l) => JSON.parse(l)) : []);
  return { endpoint: `http://127.0.0.1:${port}`, requests, stop: () => stopGroup(proc) };
}

/** Run `aws` against a loopback endpoint; resolves with parsed JSON output (or null). */
export async function awsCli(endpoint, env, args) {
  const clean = Object.fromEntries(Object.entries(process.env).filter(([k]) => !k.startsWith('AWS_')));
  try {
    const { stdout } = await execFileP('aws', ['--endpoint-url', endpoint, '--region', 'us-east-1',
      '--output', 'json', ...args], { env: { ...clean, ...env }, timeout: 60_000 });
    return stdout.trim() ? JSON.parse(stdout) : null;
  } catch (e) {
    const err = new Error(`aws ${args.slice(0, 2).join(' ')} failed: ${(e.stderr || e.message).trim()}`);
    err.stderr = e.stderr;
    err.code = e.code;
    throw err;
  }
}

// ---------------------------------------------------------------------------
// TLS in front of a loopback server, and an HTTP proxy

/** Waits until `port` accepts connections; fails early when `proc` exits. */
async function waitListening(port, proc, what, logs, timeoutMs = 30_000) {
  const deadline = Date.now() + timeoutMs;
  while (!(await tcpOpen(port))) {
    if (!proc.running()) throw new Error(`${what} exited early ${proc.spawnError ?? ''}\n${logs()}`);
    if (Date.now() > deadline) throw new Error(`${what} did not listen on ${port} within ${timeoutMs} ms\n${logs()}`);
    await sleep(100);
  }
}

const readOr = (file) => {
  try { return fs.readFileSync(file, 'utf8'); } catch { return ''; }
};

/**
 * nginx terminating TLS on a free loopback port and passing every request on
 * to `http://127.0.0.1:<upstreamPort>` with its Host header. The certificate
 * names localhost and 127.0.0.1 and is signed by a CA made here, which no
 * system trusts: clients must be given `caFile`.
 */
export async function startTlsFront({ upstreamPort }) {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'skiff-tls-'));
  const file = (name) => path.join(scratch, name);
  let proc;
  try {
    const openssl = (...args) => execFileSync('openssl', args, { stdio: ['ignore', 'ignore', 'pipe'] });
    const ec = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes'];
    openssl('req', '-x509', ...ec, '-keyout', file('ca.key'), '-out', file('ca.pem'), '-days', '2',
      '-subj', '/CN=Skiff e2e CA');
    openssl('req', ...ec, '-keyout', file('server.key'), '-out', file('server.csr'), '-subj', '/CN=localhost');
    fs.writeFileSync(file('san.ext'), 'subjectAltName=IP:127.0.0.1,DNS:localhost\n');
    openssl('x509', '-req', '-in', file('server.csr'), '-CA', file('ca.pem'), '-CAkey', file('ca.key'),
      '-CAcreateserial', '-out', file('server.pem'), '-days', '2', '-extfile', file('san.ext'));

    const port = await freePort();
    fs.writeFileSync(file('nginx.conf'), `
daemon off;
master_process off;
worker_processes 1;
pid ${file('nginx.pid')};
error_log ${file('nginx-error.log')};
events { worker_connections 64; }
http {
  access_log ${file('nginx-access.log')};
  client_body_temp_path ${file('nginx-body')};
  proxy_temp_path ${file('nginx-proxy')};
  fastcgi_temp_path ${file('nginx-fastcgi')};
  uwsgi_temp_path ${file('nginx-uwsgi')};
  scgi_temp_path ${file('nginx-scgi')};
  server {
    listen 127.0.0.1:${port} ssl;
    ssl_certificate ${file('server.pem')};
    ssl_certificate_key ${file('server.key')};
    client_max_body_size 0;
    proxy_request_buffering off;
    location / {
      proxy_pass http://127.0.0.1:${upstreamPort};
      proxy_set_header Host $http_host;
      proxy_http_version 1.1;
      proxy_set_header Connection "";
    }
  }
}
`);
    proc = spawnGroup('nginx', ['-p', scratch, '-c', file('nginx.conf'), '-e', file('nginx-error.log')], {
      stdio: ['ignore', 'ignore', 'ignore'],
      ownedDirs: [scratch],
    });
    const logs = () => `nginx error log:\n${readOr(file('nginx-error.log'))}`;
    await waitListening(port, proc, 'nginx', logs);
    return {
      port,
      url: `https://localhost:${port}`,
      caFile: file('ca.pem'),
      accessLog: () => readOr(file('nginx-access.log')),
      logs,
      stop: () => stopGroup(proc),
    };
  } catch (e) {
    if (proc) await stopGroup(proc);
    else fs.rmSync(scratch, { recursive: true, force: true });
    if (e.stderr) e.message += `\n${e.stderr}`;
    throw e;
  }
}

/**
 * tinyproxy on a free loopback port, logging every connection it carries
 * (a CONNECT tunnel shows as "CONNECT host:port" in `log()`).
 */
export async function startProxy() {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'skiff-proxy-'));
  const logFile = path.join(scratch, 'tinyproxy.log');
  let proc;
  try {
    const port = await freePort();
    const conf = path.join(scratch, 'tinyproxy.conf');
    // User and Group only count when started as root, as in CI.
    fs.writeFileSync(conf, `
User ${os.userInfo().username}
Group ${execFileSync('id', ['-gn']).toString().trim()}
Port ${port}
Listen 127.0.0.1
Timeout 60
LogFile "${logFile}"
LogLevel Connect
MaxClients 32
Allow 127.0.0.1
`);
    proc = spawnGroup('tinyproxy', ['-d', '-c', conf], { stdio: ['ignore', 'pipe', 'pipe'], ownedDirs: [scratch] });
    const out = collect(proc.stdout);
    const err = collect(proc.stderr);
    const logs = () => `tinyproxy output:\n${out()}${err()}\ntinyproxy log:\n${readOr(logFile)}`;
    await waitListening(port, proc, 'tinyproxy', logs);
    return {
      port,
      url: `http://127.0.0.1:${port}`,
      log: () => readOr(logFile),
      logs,
      stop: () => stopGroup(proc),
    };
  } catch (e) {
    if (proc) await stopGroup(proc);
    else fs.rmSync(scratch, { recursive: true, force: true });
    throw e;
  }
}

// ---------------------------------------------------------------------------
// Skiff

async function devtoolsReady(port) {
  try {
    const res = await fetch(`http://127.0.0.1:${port}/json/version`, { signal: AbortSignal.timeout(1000) });
    return res.ok;
  } catch {
    return false;
  }
}

/**
 * Launch the real executable with a fresh home and a DevTools port, connect to
 * its page and wait for the bridge. `env` is added to the environment; AWS_*
 * variables of the calling shell are not passed on. Pass `home` (from
 * `makeHome()`) to start again on the data an earlier launch left there; such
 * a folder belongs to the caller, who removes it.
 */
export async function launchSkiff({ env = {}, timeoutMs = 30_000, home: keptHome } = {}) {
  if (!fs.existsSync(skiffBin)) throw new Error(`Skiff executable not found at ${skiffBin} (set SKIFF_BIN)`);
  const home = keptHome ?? fs.mkdtempSync(path.join(os.tmpdir(), 'skiff-home-'));
  const dirs = {
    XDG_DATA_HOME: path.join(home, '.local', 'share'),
    XDG_CONFIG_HOME: path.join(home, '.config'),
    XDG_CACHE_HOME: path.join(home, '.cache'),
    XDG_RUNTIME_DIR: path.join(home, 'runtime'),
  };
  for (const d of Object.values(dirs)) fs.mkdirSync(d, { recursive: true });
  fs.chmodSync(dirs.XDG_RUNTIME_DIR, 0o700);

  const port = await freePort();
  const inherited = Object.fromEntries(Object.entries(process.env).filter(([k]) => !k.startsWith('AWS_')));
  const proc = spawnGroup(skiffBin, [], {
    cwd: home,
    env: {
      ...inherited,
      HOME: home,
      ...dirs,
      QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
      QTWEBENGINE_DISABLE_SANDBOX: '1',
      QTWEBENGINE_CHROMIUM_FLAGS: '--disable-gpu --no-sandbox',
      ...env,
    },
    stdio: ['ignore', 'pipe', 'pipe'],
    ownedDirs: keptHome ? [] : [home],
  });
  const stdout = collect(proc.stdout);
  const stderr = collect(proc.stderr);
  const alive = () => proc.running();
  const diag = () => `exit=${proc.exitCode} signal=${proc.signalCode} ${proc.spawnError ?? ''}\nstderr:\n${stderr()}\nstdout:\n${stdout()}`;

  let browser;
  const close = async () => {
    try { browser?.disconnect(); } catch { /* already gone */ }
    await stopGroup(proc);
  };

  try {
    const deadline = Date.now() + timeoutMs;
    while (!(await devtoolsReady(port))) {
      if (!alive()) throw new Error(`Skiff exited before DevTools came up\n${diag()}`);
      if (Date.now() > deadline) throw new Error(`DevTools not ready within ${timeoutMs} ms\n${diag()}`);
      await sleep(100);
    }
    browser = await puppeteer.connect({ browserURL: `http://127.0.0.1:${port}`, defaultViewport: null });
    const target = await browser.waitForTarget((t) => t.type() === 'page' && t.url() === APP_URL,
      { timeout: Math.max(1000, deadline - Date.now()) })
      .catch((e) => { throw new Error(`no page at ${APP_URL}: ${e.message}\n${diag()}`); });
    const page = await target.page();
    await page.waitForFunction(() => typeof window.__SKIFF__ === 'object' && window.__SKIFF__ !== null,
      { timeout: Math.max(1000, deadline - Date.now()) })
      .catch((e) => { throw new Error(`window.__SKIFF__ never appeared: ${e.message}\n${diag()}`); });
    return { browser, page, proc, home, port, stdout, stderr, diag, alive, close };
  } catch (e) {
    await close();
    throw e;
  }
}

/**
 * Skiff on the Upload screen with one bucket of `moto` registered and chosen,
 * links not copied when uploads end (the clipboard stays out of the test).
 * `env` is added to Skiff's environment; `home` is as for `launchSkiff`.
 */
export async function launchOnMotoBucket(moto, { env = {}, home } = {}) {
  const app = await launchSkiff({ env: { AWS_ENDPOINT_URL_S3: moto.endpoint, ...env }, home });
  try {
    await app.page.waitForSelector('.frame:not(.unsettled)');
    const bucketId = await app.page.evaluate(async ({ accessKey, secretKey, bucket }) => {
      const { db, appState } = window.__SKIFF_APP__;
      appState.updateSettings({ autoCopyLinks: false });
      await db.buckets.put({ type: 'r2', bucketName: bucket, accountId: 'acct0001', accessKey, secretKey, customDomain: '', s3Api: '' });
      return (await db.buckets.list()).find((b) => b.bucketName === bucket).id;
    }, { accessKey: moto.accessKey, secretKey: moto.secretKey, bucket: moto.bucket });
    // The Upload screen reads the buckets when it opens: open it afresh.
    await app.page.click('.nav-entry[data-route="/setting"]');
    await app.page.waitForSelector('.settings-page');
    await app.page.click('.nav-entry[data-route="/"]');
    await chooseBucket(app.page, bucketId);
    return app;
  } catch (e) {
    await app.close();
    throw e;
  }
}

/**
 * Chooses the bucket with `id` on the Upload screen as a user does: once the
 * list offers it, and resolves when it is the one shown as chosen.
 */
export async function chooseBucket(page, id) {
  const option = `#upload-bucket option[value="${id}"]`;
  await page.waitForSelector(option);
  await page.select('#upload-bucket', String(id));
  await page.waitForFunction((id) => window.__SKIFF_APP__.appState.selectedBucket.value?.value.id === id
    && document.querySelector('#upload-bucket')?.value === String(id), {}, id);
}

/**
 * Presses Upload on the queue once its rows are drawn, as a user does, and
 * resolves when the press has taken the user to the Transfer screen.
 */
export async function pressUpload(page) {
  await page.waitForSelector('.queue-row');
  const button = await page.waitForSelector('.queue-toolbar .button.primary:not([disabled])');
  await button.click();
  await waitFor(() => page.evaluate(() => location.hash === '#/transfer'), { what: 'the Transfer screen', timeoutMs: 30_000 });
}

/**
 * What the tests of one file share: a scratch folder, moto with one bucket and
 * Skiff on that bucket as `launchOnMotoBucket` leaves it. `name` marks the
 * scratch folder. `close()` stops both and removes the folder; a start that
 * fails leaves nothing running.
 */
export async function startOnMotoBucket(name) {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), `skiff-${name}-e2e-`));
  let moto;
  try {
    moto = await startMoto();
    const app = await launchOnMotoBucket(moto);
    return {
      scratch, moto, app,
      /** Fetches the object at `key` into the scratch folder; resolves to the file's path. */
      async download(key) {
        const file = path.join(scratch, `down-${key.replace(/\W/g, '_')}`);
        await moto.aws(['s3api', 'get-object', '--bucket', moto.bucket, '--key', key, file]);
        return file;
      },
      async close() {
        await app.close();
        await moto.stop();
        fs.rmSync(scratch, { recursive: true, force: true });
      },
    };
  } catch (e) {
    await moto?.stop();
    fs.rmSync(scratch, { recursive: true, force: true });
    throw e;
  }
}

/**
 * `startOnMotoBucket(name)` for all the tests of the calling file: started in
 * a `before` hook, closed in an `after` one. Returns the object the start
 * fills in (`scratch`, `moto`, `app`, `download`); read it inside the tests.
 */
export function onMotoBucketForFile(name) {
  const setup = {};
  before(async () => { Object.assign(setup, await startOnMotoBucket(name)); });
  after(() => setup.close?.());
  return setup;
}

/**
 * Queues `files` (upload items as the page holds them) on the Upload screen,
 * with `settings` applied first when given, starts them and waits on the
 * Transfer screen until every one has arrived.
 */
export async function uploadFromScreen(page, files, settings) {
  await page.click('.nav-entry[data-route="/"]');
  await page.waitForSelector('#upload-bucket');
  if (settings) await page.evaluate((settings) => window.__SKIFF_APP__.appState.updateSettings(settings), settings);
  await page.evaluate((files) => { window.__SKIFF_APP__.appState.files.value = files; }, files);
  await pressUpload(page);
  for (const { id } of files)
    await page.waitForSelector(`.transfer-row[data-file-id="${id}"][data-kind="success"]`, { timeout: 60_000 });
}

/**
 * The environment of a second Skiff process (the command line) on the profile in `home`: no AWS
 * variables of the test's own, the home and XDG folders, then `env`.
 */
export function profileEnv(home, env = {}) {
  return {
    ...Object.fromEntries(Object.entries(process.env).filter(([k]) => !k.startsWith('AWS_'))),
    HOME: home,
    XDG_DATA_HOME: path.join(home, '.local', 'share'),
    XDG_CONFIG_HOME: path.join(home, '.config'),
    XDG_CACHE_HOME: path.join(home, '.cache'),
    XDG_RUNTIME_DIR: path.join(home, 'runtime'),
    ...env,
  };
}

/** A home folder that outlives launches, for restart tests; remove it with `fs.rmSync`. */
export function makeHome() {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'skiff-home-'));
}

/**
 * Call a bridge command in the page. Resolves to { ok: true, value } or
 * { ok: false, error } where error is what the promise rejected with.
 */
export function invoke(page, command, args) {
  return page.evaluate(async (command, args) => {
    try {
      return { ok: true, value: await window.__SKIFF__.invoke(command, args) };
    } catch (e) {
      return { ok: false, error: e, errorType: typeof e };
    }
  }, command, args);
}

/**
 * Record every payload of event `name` inside the page. Returns a function
 * that reads the payloads so far; `.stop()` removes the listener.
 */
export async function collectEvents(page, name) {
  const key = `${name}#${Math.random().toString(36).slice(2)}`;
  await page.evaluate(async (name, key) => {
    const store = (window.__e2eEvents ??= {});
    const list = (store[key] = []);
    const unlisten = await window.__SKIFF__.listen(name, (payload) => list.push(payload));
    (window.__e2eUnlisten ??= {})[key] = unlisten;
  }, name, key);
  const read = () => page.evaluate((key) => window.__e2eEvents[key].slice(), key);
  read.stop = () => page.evaluate((key) => {
    const u = window.__e2eUnlisten[key];
    if (typeof u === 'function') u();
  }, key);
  return read;
}

// ---------------------------------------------------------------------------
// Native windows (X11, under Xvfb with no window manager, so top-level windows
// are the root's children).

function xcall(X, req, ...args) {
  return new Promise((resolve, reject) => {
    X[req](...args, (err, res) => (err ? reject(err) : resolve(res)));
  });
}

async function withX(fn) {
  const display = await new Promise((resolve, reject) => {
    const client = x11.createClient({ display: process.env.DISPLAY }, (err, d) => (err ? reject(err) : resolve(d)));
    client.on('error', reject);
  });
  const X = display.client;
  try {
    return await fn(X, display.screen[0].root);
  } finally {
    await new Promise((r) => X.close(r));
  }
}

async function readProp(X, wid, atomName) {
  const atom = await xcall(X, 'InternAtom', false, atomName);
  const prop = await xcall(X, 'GetProperty', 0, wid, atom, 0, 0, 1 << 16);
  return prop.type === 0 ? null : prop;
}

/** Top-level X windows: [{ id, name, pid, mapped }]. */
export function listWindows() {
  return withX(async (X, root) => {
    const tree = await xcall(X, 'QueryTree', root);
    const out = [];
    for (const id of tree.children) {
      try {
        const attrs = await xcall(X, 'GetWindowAttributes', id);
        const netName = await readProp(X, id, '_NET_WM_NAME');
        const wmName = netName ? null : await readProp(X, id, 'WM_NAME');
        const pidProp = await readProp(X, id, '_NET_WM_PID');
        out.push({
          id,
          name: netName ? netName.data.toString('utf8') : wmName ? wmName.data.toString('latin1') : null,
          pid: pidProp && pidProp.data.length >= 4 ? pidProp.data.readUInt32LE(0) : null,
          mapped: attrs.mapState === 2, // IsViewable
        });
      } catch {
        // the window went away while we looked at it
      }
    }
    return out;
  });
}

/** Names of the native windows on the display (mapped top-level windows). */
export async function windowTitles() {
  return (await listWindows()).filter((w) => w.mapped && w.name !== null).map((w) => w.name);
}

/**
 * Ask a window to close the way a window manager does when the user clicks
 * its close button: a WM_PROTOCOLS/WM_DELETE_WINDOW client message.
 */
export function requestWindowClose(id) {
  return withX(async (X) => {
    const protocols = await xcall(X, 'InternAtom', false, 'WM_PROTOCOLS');
    const del = await xcall(X, 'InternAtom', false, 'WM_DELETE_WINDOW');
    X.SendClientMessage(id, id, protocols, 32, [del, 0], 0);
    await X.sync();
  });
}

/** Poll `fn` until it returns a truthy value; returns that value. */
export async function waitFor(fn, { timeoutMs = 10_000, intervalMs = 100, what = 'condition' } = {}) {
  const deadline = Date.now() + timeoutMs;
  let last;
  for (;;) {
    last = await fn();
    if (last) return last;
    if (Date.now() > deadline) throw new Error(`timed out after ${timeoutMs} ms waiting for ${what}`);
    await sleep(intervalMs);
  }
}

export function ensureArtifactsDir() {
  fs.mkdirSync(artifactsDir, { recursive: true });
  return artifactsDir;
}

// Skiff's window (800 × 600) sits at the top left of the display; the drag
// source opens to its right.
export const DRAG_SOURCE = { x: 900, y: 100 };
export const OVER_SKIFF = { x: 400, y: 300 };
const dragSourceBin = process.env.SKIFF_DRAG_SOURCE || path.join(path.dirname(skiffBin), 'skiff-drag-source');
const pointer = (...args) => execFileSync('xdotool', args.map(String));

/**
 * A real X drag of `paths`, as from a file manager: presses on the small
 * drag-source tool, moves along `points` in small steps (calling `atEach`
 * after each point) and releases. Resolves to what the tool printed, which
 * says whether the drop was accepted.
 */
export async function dragFiles(paths, points, atEach = async () => {}) {
  const source = spawnGroup(dragSourceBin, [DRAG_SOURCE.x, DRAG_SOURCE.y, ...paths], { stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  source.stdout.on('data', (d) => { out += d; });
  try {
    await waitFor(() => out.includes('ready'), { what: 'the drag source window' });
    await sleep(300);
    pointer('mousemove', DRAG_SOURCE.x + 100, DRAG_SOURCE.y + 100);
    pointer('mousedown', 1);
    for (const p of points) {
      for (let i = 0; i < 4; i++) {
        pointer('mousemove', p.x + i, p.y + i);
        await sleep(60);
      }
      await atEach(p);
    }
    pointer('mouseup', 1);
    await waitFor(() => out.includes('drag ended'), { what: 'the drag to end' });
    return out;
  } finally {
    await stopGroup(source);
  }
}

// ---------------------------------------------------------------------------
// Accessibility

const axeSource = fs.readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

// Rules that do not fit a desktop program's page, each with the reason.
const AXE_RULES_OFF = {};

/** Findings that fail a screen; "moderate" and "minor" ones are printed only. */
const FAILING_IMPACTS = new Set(['serious', 'critical']);

/**
 * Run axe-core over the page as it is now (or only what `within`, a selector,
 * holds). Prints every finding (rule, impact, target) under `label` and
 * resolves to the serious and critical ones, one line each, so that a test
 * can require an empty list.
 */
export async function checkAccessibility(page, label, { within = null } = {}) {
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.evaluate(axeSource);
  const found = await page.evaluate(async (off, within) => {
    const rules = Object.fromEntries(off.map((id) => [id, { enabled: false }]));
    const result = await window.axe.run(within ?? document, { resultTypes: ['violations'], rules });
    return result.violations.flatMap((v) => v.nodes.map((node) => ({
      rule: v.id,
      impact: node.impact ?? v.impact,
      target: node.target.join(' '),
      summary: (node.failureSummary ?? '').replace(/\s+/g, ' ').trim(),
    })));
  }, Object.keys(AXE_RULES_OFF), within);
  const lines = found.map((f) => `${f.rule} (${f.impact}) ${f.target}: ${f.summary}`);
  for (const line of lines) console.log(`axe [${label}] ${line}`);
  return lines.filter((_, i) => FAILING_IMPACTS.has(found[i].impact));
}

/** Light or dark, as the system would ask for it; the pages follow prefers-color-scheme. */
export function emulateTheme(page, theme) {
  return page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: theme }]);
}

/**
 * What has the focus and whether it shows: its description, and whether a
 * focus ring (an outline or a box shadow under :focus-visible) is drawn.
 * With `mark`, the element is marked as reached for `unreachedControls`.
 */
export function focusedElement(page, { mark = false } = {}) {
  return page.evaluate((mark) => {
    let el = document.activeElement;
    while (el?.shadowRoot?.activeElement) el = el.shadowRoot.activeElement;
    if (!el || el === document.body) return null;
    if (mark) el.dataset.e2eReached = '';
    const style = getComputedStyle(el);
    const outline = style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) > 0;
    const shadow = style.boxShadow !== 'none';
    const name = (el.getAttribute('aria-label') || el.textContent || el.getAttribute('placeholder') || '').trim().slice(0, 40);
    return {
      what: `${el.tagName.toLowerCase()}${el.id ? `#${el.id}` : ''}${el.classList.length ? `.${[...el.classList].join('.')}` : ''} "${name}"`,
      visible: el.matches(':focus-visible') && (outline || shadow),
      inDialog: el.closest('[role="dialog"]') !== null,
    };
  }, mark);
}

/**
 * Tab through the page from where the focus is until it comes back round
 * (or `limit` presses): one entry per stop, as `focusedElement` gives it.
 * Each element reached is marked for `unreachedControls`.
 */
export async function tabWalk(page, { limit = 80 } = {}) {
  await page.evaluate(() => document.querySelectorAll('[data-e2e-reached]').forEach((el) => delete el.dataset.e2eReached));
  const stops = [];
  for (let i = 0; i < limit; i++) {
    await page.keyboard.press('Tab');
    const stop = await focusedElement(page, { mark: true });
    if (stop && stops.length > 0 && stop.what === stops[0].what) break;
    stops.push(stop);
  }
  return stops;
}

/**
 * The controls shown (in the open dialog, when there is one) that the last
 * `tabWalk` did not reach. A radio button counts as reached with its group,
 * which arrow keys move through.
 */
export function unreachedControls(page) {
  return page.evaluate(() => {
    const scope = document.querySelector('[role="dialog"]') ?? document;
    const controls = [...scope.querySelectorAll('a[href], button, input, select, textarea, summary, [tabindex]')]
      .filter((el) => el.getClientRects().length > 0 && !el.disabled && !el.closest('[inert], [aria-hidden="true"]'))
      // A dialog or a heading focused as the target of a link is no control.
      .filter((el) => el.getAttribute('tabindex') !== '-1' || el.matches('a[href], button, input, select, textarea, summary'));
    const reached = (el) => el.dataset.e2eReached !== undefined
      || (el.type === 'radio' && el.name && [...document.getElementsByName(el.name)].some((r) => r.dataset.e2eReached !== undefined));
    return controls.filter((el) => !reached(el))
      .map((el) => `${el.tagName.toLowerCase()}${el.id ? `#${el.id}` : ''}.${[...el.classList].join('.')} "${(el.getAttribute('aria-label') || el.textContent || '').trim().slice(0, 40)}"`);
  });
}
