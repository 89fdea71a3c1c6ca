// Every screen of the real program, read by axe-core in the light and the dark
// scheme and in both languages: no serious or critical finding. Then a walk
// with the keyboard alone: each stop shows a focus ring, the key actions work
// with Enter and Space, and the dialog keeps the focus until Escape closes it.
// A new screen is one more row of SCREENS.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {
  launchSkiff, checkAccessibility, emulateTheme, focusedElement, tabWalk, unreachedControls, waitFor, ensureArtifactsDir,
} from './harness.mjs';

let app;
let scratch;
let bucketId;
const page = () => app.page;
const navigate = (route) => page().evaluate((r) => window.__SKIFF_APP__.navigate(r), route);

async function closeDialog() {
  await page().evaluate(() => window.__SKIFF_APP__.appState.closeModal());
  await page().waitForSelector('.modal-backdrop', { hidden: true });
}

async function openSettings() {
  await closeDialog();
  await navigate('/setting');
  await page().waitForSelector('.settings-page .bucket-edit');
}

async function openBucketDialog() {
  await openSettings();
  await page().click('.buckets-add');
  await page().waitForSelector('.modal-box .bucket-dialog');
}

// Each opener leaves the screen in the state it is read in.
const SCREENS = [
  {
    name: 'upload with a queue',
    async open() {
      await closeDialog();
      await navigate('/');
      await page().waitForSelector('#upload-bucket');
      await page().evaluate((filePath) => {
        window.__SKIFF_APP__.appState.files.value = [
          { id: 'q-file', type: 'file', source: { filePath }, remoteFilename: 'report.txt', remoteFilenamePrefix: 'docs/' },
          { id: 'q-text', type: 'text', source: { fileContent: 'a note' }, remoteFilename: 'note.txt', remoteFilenamePrefix: '' },
        ];
      }, path.join(scratch, 'report.txt'));
      await page().waitForSelector('.queue-row');
    },
  },
  {
    name: 'transfer with every kind of row',
    async open() {
      await closeDialog();
      await navigate('/transfer');
      for (const kind of ['running', 'success', 'error', 'cancelled', 'interrupted'])
        await page().waitForSelector(`.transfer-row[data-kind="${kind}"]`);
    },
  },
  {
    // Closed by the test without an answer: the history stays.
    name: 'a question before clearing the history',
    async open() {
      await closeDialog();
      await navigate('/transfer');
      await page().waitForSelector('.transfer-row[data-kind="success"]');
      await page().click('.transfer-clear');
      await page().waitForSelector('.modal-box .confirm-dialog');
    },
  },
  {
    name: 'drag overlay',
    // Nothing in it takes the focus: the keyboard walk leaves it out.
    keyboard: false,
    async open() {
      await closeDialog();
      await navigate('/');
      await page().waitForSelector('#upload-bucket');
      await page().evaluate(() => window.__SKIFF_APP__.appState.setDragging(true));
      await page().waitForSelector('.drag-overlay.shown');
      // Its fade-in over, so that the colours read are the ones shown.
      await page().waitForFunction(() => getComputedStyle(document.querySelector('.drag-overlay')).opacity === '1');
    },
    close: () => page().evaluate(() => window.__SKIFF_APP__.appState.setDragging(false)),
  },
  { name: 'settings', open: openSettings },
  { name: 'bucket dialog', open: openBucketDialog },
  {
    name: 'bucket help view',
    async open() {
      await openBucketDialog();
      await page().click('.bucket-help');
      await page().waitForSelector('.bucket-help-view .guide');
    },
  },
  {
    name: 'bucket import view',
    async open() {
      await openBucketDialog();
      await page().click('.bucket-import');
      await page().waitForSelector('.bucket-import-view');
    },
  },
];

const THEMES = ['light', 'dark'];
const LOCALES = ['en', 'zh'];

// The rows of the Transfer screen: finished ones in the history, one running,
// and one interrupted upload in the journal (its file is there, its bucket is
// registered, automatic resuming is off so that it stays).
async function fillTransfers() {
  const now = Math.floor(Date.now() / 1000);
  const record = (fileId, status, extra = {}) => ({ record: { fileId, filename: `done/${fileId}.txt`, url: '', status, timestamp: now, bucketId, ...extra } });
  await page().evaluate((entries) => window.__SKIFF_APP__.db.history.putMany(entries), [
    record('h-ok', 'success', { url: 'https://example.invalid/done/h-ok.txt' }),
    record('h-failed', { error: { message: 'Connection refused', code: 'network' } }),
    record('h-cancelled', 'cancelled'),
  ]);
  await page().evaluate((now) => {
    const report = { fileId: 'r-run', filename: 'big/running.bin', url: '', timestamp: now,
      status: { uploading: { progress: 40, bytesUploaded: 4_194_304, totalBytes: 10_485_760, speed: 1_048_576 } } };
    window.__SKIFF_APP__.appState.progress.value = new Map([[report.fileId, report]]);
  }, now);
  const big = path.join(scratch, 'cut.bin');
  fs.writeFileSync(big, '');
  fs.truncateSync(big, 12 * 1024 * 1024);
  const journal = {
    fileId: 'i-cut', bucketId, key: 'big/cut.bin', path: big, size: 12 * 1024 * 1024,
    modified: String(BigInt(Math.floor(fs.statSync(big).mtimeMs)) * 1_000_000n), partSize: 5 * 1024 * 1024,
    uploadId: 'upload-1', timestamp: now,
  };
  const [database] = execFileSync('find', [app.home, '-name', 'AppDatabase.sqlite']).toString().trim().split('\n');
  // Python's sqlite3 module: python3 is there wherever the tests run, the sqlite3 command may not be.
  execFileSync('python3', ['-c', `import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute('INSERT INTO uploads (fileId, record) VALUES (?, ?)', (sys.argv[2], sys.argv[3]))
db.commit()`, database, journal.fileId, JSON.stringify(journal)]);
}

before(async () => {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'skiff-access-e2e-'));
  fs.writeFileSync(path.join(scratch, 'report.txt'), 'quarterly report\n');
  // S3 goes to a closed loopback port: nothing here reaches a network.
  app = await launchSkiff({ env: { AWS_ENDPOINT_URL_S3: 'http://127.0.0.1:9' } });
  await page().waitForSelector('.frame:not(.unsettled)');
  bucketId = await page().evaluate(async () => {
    const { db, appState } = window.__SKIFF_APP__;
    appState.updateSettings({ autoCopyLinks: false, autoResume: false });
    await db.buckets.put({ type: 'r2', bucketName: 'photos', accountId: 'acct0001', accessKey: 'AKIAEXAMPLE', secretKey: 'secret', customDomain: '', s3Api: '' });
    return (await db.buckets.list())[0].id;
  });
  await fillTransfers();
  // The Upload screen reads the buckets when it opens: the first opener opens it afresh.
  await navigate('/setting');
});

after(async () => {
  await app?.close();
  if (scratch) fs.rmSync(scratch, { recursive: true, force: true });
});

test('axe finds nothing serious on any screen, in either scheme or language', async () => {
  const failures = [];
  for (const theme of THEMES) {
    await emulateTheme(page(), theme);
    for (const locale of LOCALES) {
      await page().evaluate((locale) => window.__SKIFF_APP__.appState.updateSettings({ locale }), locale);
      for (const screen of SCREENS) {
        await screen.open();
        const label = `${screen.name}, ${theme}, ${locale}`;
        failures.push(...(await checkAccessibility(page(), label)).map((line) => `${label}: ${line}`));
        await screen.close?.();
      }
    }
  }
  await emulateTheme(page(), 'light');
  await page().evaluate(() => window.__SKIFF_APP__.appState.updateSettings({ locale: 'en' }));
  assert.deepEqual(failures, []);
});

test('Tab reaches every control of each screen with a visible focus ring', async () => {
  for (const screen of SCREENS.filter((s) => s.keyboard !== false)) {
    await screen.open();
    await page().evaluate(() => document.activeElement?.blur?.());
    const stops = await tabWalk(page());
    const reached = stops.filter(Boolean);
    assert.ok(reached.length > 0, `${screen.name}: Tab reaches the controls`);
    assert.deepEqual(await unreachedControls(page()), [], `${screen.name}: no control is left out of the Tab order`);
    assert.deepEqual(reached.filter((s) => !s.visible).map((s) => s.what), [], `${screen.name}: every stop shows its focus`);
  }
});

test('the dialog keeps the focus while Tab goes round, and Escape closes it', async () => {
  await openBucketDialog();
  const stops = await tabWalk(page(), { limit: 40 });
  assert.ok(stops.length >= 3, JSON.stringify(stops));
  assert.deepEqual(stops.filter((s) => !s?.inDialog), [], 'no stop outside the dialog');
  await page().keyboard.down('Shift');
  await page().keyboard.press('Tab');
  await page().keyboard.press('Tab');
  await page().keyboard.up('Shift');
  assert.equal((await focusedElement(page()))?.inDialog, true, 'Shift+Tab stays inside too');
  await page().keyboard.press('Escape');
  await page().waitForSelector('.modal-backdrop', { hidden: true });
});

// Focus the first element matching `selector` as Tab would, then press `key`.
async function pressOn(selector, key) {
  await page().$eval(selector, (el) => el.focus());
  await page().keyboard.press(key);
}

test('the key actions work with Enter and Space', async () => {
  await openSettings();
  // The navigation: Enter follows an entry.
  await pressOn('.nav-entry[data-route="/transfer"]', 'Enter');
  await page().waitForSelector('.transfer-page');
  // A tab of the Transfer screen: Space selects it.
  await pressOn('.transfer-tab[data-tab="failed"]', 'Space');
  await waitFor(() => page().$eval('.transfer-tab[data-tab="failed"]', (el) => el.getAttribute('aria-pressed') === 'true'),
    { what: 'the Failed tab to be chosen' });
  await pressOn('.nav-entry[data-route="/setting"]', 'Enter');
  await page().waitForSelector('.settings-page .buckets-add');
  // The list of sections: Enter brings a section into view with the focus on its heading.
  await pressOn('.settings-sections a[data-section="proxy-heading"]', 'Enter');
  await waitFor(() => page().evaluate(() => document.activeElement?.id === 'proxy-heading'), { what: 'the focus on the Proxy heading' });
  // Adding a bucket: Enter opens the dialog, Space its help, Enter back, Escape closes.
  await pressOn('.buckets-add', 'Enter');
  await page().waitForSelector('.modal-box .bucket-dialog');
  await pressOn('.bucket-help', 'Space');
  await page().waitForSelector('.bucket-help-view');
  await pressOn('.bucket-help-view button', 'Enter');
  await page().waitForSelector('.bucket-dialog:not(.bucket-help-view)');
  await page().keyboard.press('Escape');
  await page().waitForSelector('.modal-backdrop', { hidden: true });
  assert.equal((await focusedElement(page()))?.what.startsWith('button.button.primary.buckets-add'), true,
    'the focus is back on the button that opened the dialog');
  await page().screenshot({ path: path.join(ensureArtifactsDir(), 'access-settings-focus.png') });
});

// The dialogs that put the focus on a field as they open, each with another
// field a user may click as soon as the dialog shows.
const OPENINGS = [
  {
    name: 'bucket dialog',
    open: openSettings,
    opener: '.buckets-add',
    first: '.bucket-dialog input[name="s3Api"]',
    other: '.bucket-dialog input[name="bucketName"]',
  },
  {
    name: 'New Text',
    async open() {
      await closeDialog();
      await navigate('/');
      await page().waitForSelector('[data-intake="text"]');
    },
    opener: '[data-intake="text"]',
    first: '.text-dialog textarea',
    other: '.text-dialog input',
  },
];

/**
 * Clicks `opener` and, in the task that draws what it opens, runs `atOnce`
 * on the page (a function's source, given the document): resolves to what
 * it answered.
 */
function openAndAtOnce(opener, drawn, atOnce) {
  return page().evaluate((opener, drawn, atOnce) => new Promise((resolve) => {
    const observer = new MutationObserver(() => {
      if (!document.querySelector(drawn)) return;
      observer.disconnect();
      resolve(new Function('document', atOnce)(document));
    });
    observer.observe(document.body, { childList: true, subtree: true });
    document.querySelector(opener).click();
  }), opener, drawn, atOnce);
}

// Resolves once a frame showing the page as it is now has been drawn, and the tasks queued with it have run.
const frameDrawn = () => page().evaluate(() => new Promise((resolve) => {
  requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(resolve)));
}));

test('a field clicked as soon as a dialog shows keeps the focus, and what is typed lands there', async () => {
  for (const { name, open, opener, first, other } of OPENINGS) {
    await open();
    const firstHadFocus = await openAndAtOnce(opener, other, `
      const focused = document.activeElement === document.querySelector(${JSON.stringify(first)});
      document.querySelector(${JSON.stringify(other)}).focus(); // where a click there puts the focus
      return focused;`);
    assert.equal(firstHadFocus, true, `${name}: the first field has the focus in the task that draws the dialog`);
    await frameDrawn();
    await page().keyboard.type('typed at once');
    // After what the field held already (New Text's name has one).
    assert.match(await page().$eval(other, (el) => el.value), /typed at once$/, `${name}: the clicked field has the text`);
    assert.equal(await page().$eval(first, (el) => el.value), '', `${name}: the first field has none`);
    await closeDialog();
  }
});

test('the language list takes the arrow keys as soon as it shows', async () => {
  await openSettings();
  const listHadFocus = await openAndAtOnce('.lang-select-button', '.lang-select-list',
    `return document.activeElement === document.querySelector('.lang-select-list');`);
  assert.equal(listHadFocus, true, 'the list has the focus in the task that draws it');
  await page().keyboard.press('ArrowDown');
  await page().keyboard.press('Enter');
  await waitFor(() => page().evaluate(() => window.__SKIFF_APP__.appState.appSetting.value.locale === 'zh'), { what: '中文 chosen' });
  await page().evaluate(() => window.__SKIFF_APP__.appState.updateSettings({ locale: 'en' }));
});

test('Settings opened again draws the buckets it knew at once, so nothing below moves when the list is read', async () => {
  await openSettings();
  await closeDialog();
  await navigate('/');
  await page().waitForSelector('#upload-bucket');
  const rowsAtOnce = await page().evaluate(() => new Promise((resolve) => {
    const observer = new MutationObserver(() => {
      if (!document.querySelector('.settings-page')) return;
      observer.disconnect();
      resolve(document.querySelectorAll('.bucket-row').length);
    });
    observer.observe(document.body, { childList: true, subtree: true });
    window.__SKIFF_APP__.navigate('/setting');
  }));
  assert.equal(rowsAtOnce, 1, 'the bucket row is there in the task that draws the screen');
});
