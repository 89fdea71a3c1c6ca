// The Transfer screen at scale, through the real executable: a history of
// 100,000 finished uploads, then a batch of 2,000 small text items (or as many
// as asked) sent to a local S3 sink while the screen is shown on tab "all". Prints the time to show
// page 1, the time of one Next click, the store's read of the first and of the
// last page, the time to page on the screen all the way to the last page, and while the batch runs its wall time, the longest main-thread
// task, the main thread's busy time and the longest gap between animation
// frames; then the same figures for the same batch with the Upload screen
// shown instead, as the reference for what the Transfer screen adds.
// Run under an X display (bench/transfer.sh starts Xvfb):
//   SKIFF_BIN=build/skiff node bench/transfer.mjs [history] [batch]
// SKIFF_BENCH_BATCH_ONLY=1 leaves out the opening, paging and store figures.
import fs from 'node:fs';
import path from 'node:path';
import { launchSkiff, skiffBin, spawnGroup, stopGroup } from '../tests/e2e/harness.mjs';
import { homeWithHistory } from './history_home.mjs';

const historySize = Number(process.argv[2] ?? 100000);
const batchSize = Number(process.argv[3] ?? 2000);
const batchOnly = process.env.SKIFF_BENCH_BATCH_ONLY === '1';
const opens = 7;
const clicks = 20;
const reads = 7;
const PAGE_SIZE = 20;
const TEXT_BYTES = 4096;
const sinkBin = path.join(path.dirname(skiffBin), 'bench', 'bench_upload_sink');

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (x) => `${x.toFixed(1)} ms`;
const summaryOf = (page) => page.$eval('.transfer-summary', (el) => el.textContent);

// Sends `batchSize` text items with r2_upload from the page, as the Upload
// screen would, and watches the page until every item has ended, the history
// holds `expected` records and, with `onTransfer`, the Transfer screen shows
// that total with nothing running. Meanwhile it records long tasks (50 ms and
// over), the gaps between animation frames, the main thread's busy time and,
// on the Transfer screen, how often "Loading..." showed and the most rows drawn.
async function sendBatch(page, bucket, expected, onTransfer) {
  const cdp = await page.target().createCDPSession();
  await cdp.send('Performance.enable');
  const taskSeconds = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
  const busyBefore = await taskSeconds();
  // SKIFF_BENCH_PROFILE=file.cpuprofile records the page's JavaScript while the Transfer screen takes the batch.
  const profiling = onTransfer && process.env.SKIFF_BENCH_PROFILE;
  if (profiling) {
    await cdp.send('Profiler.enable');
    await cdp.send('Profiler.setSamplingInterval', { interval: 500 });
    await cdp.send('Profiler.start');
  }
  const figures = await page.evaluate(async (bucket, batchSize, textBytes, expected, onTransfer) => {
    const text = 'x'.repeat(textBytes);
    const stamp = Date.now();
    const files = Array.from({ length: batchSize }, (_, n) => ({
      id: `batch-${stamp}-${n}`, type: 'text', source: { fileContent: text },
      remoteFilename: `batch/${stamp}/item-${String(n).padStart(5, '0')}.txt`, remoteFilenamePrefix: `batch/${stamp}`,
    }));
    const args = {
      bucketName: bucket.bucketName, accountId: bucket.accountId, accessKey: bucket.accessKey, secretKey: bucket.secretKey, files,
    };

    const longTasks = [];
    const observer = new PerformanceObserver((list) => longTasks.push(...list.getEntries().map((e) => e.duration)));
    observer.observe({ entryTypes: ['longtask'] });
    let longestGap = 0;
    let frames = 0;
    let lastFrame = performance.now();
    let watching = true;
    // Gaps of 100 ms and over, with when they began after the call was made.
    const slowFrames = [];
    const frame = (now) => {
      longestGap = Math.max(longestGap, now - lastFrame);
      if (now - lastFrame >= 100) slowFrames.push([lastFrame - started, now - lastFrame]);
      lastFrame = now;
      frames += 1;
      if (watching) requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
    let loadingShown = 0;
    let mostRows = 0;
    // Live collections and a slow poll: the watching must not be what holds the page.
    const drawnRows = document.getElementsByClassName('transfer-row');
    const panel = new MutationObserver((records) => {
      for (const r of records) for (const node of r.addedNodes) if (node.classList?.contains('transfer-loading')) loadingShown += 1;
      mostRows = Math.max(mostRows, drawnRows.length);
    });
    if (onTransfer) panel.observe(document.querySelector('.transfer-panel'), { childList: true, subtree: true });

    let finals = 0;
    let lastFinal = 0;
    const started = performance.now();
    const unlisten = await window.__SKIFF__.listen('upload-progress', (report) => {
      if (typeof report.status === 'object' && report.status !== null && 'uploading' in report.status) return;
      finals += 1;
      lastFinal = performance.now() - started;
    });
    const { appState, db } = window.__SKIFF_APP__;
    const footer = () => document.querySelector('.transfer-summary')?.textContent ?? '';
    const footerTotal = () => Number(footer().match(/Total:\s*(\d+)/)?.[1]);
    const screenDone = () => footerTotal() === expected && !document.querySelector('.transfer-loading')
      && !document.querySelector('.transfer-row[data-kind="running"]');
    await window.__SKIFF__.invoke('r2_upload', args);
    const answered = performance.now() - started;
    const limit = Date.now() + 600_000;
    let done = false;
    while (!done && Date.now() < limit) {
      await new Promise((r) => setTimeout(r, 100));
      done = finals >= batchSize && appState.progress.value.size === 0 && (!onTransfer || screenDone())
        && (onTransfer || (await db.history.count()) === expected);
    }
    const settled = performance.now() - started;
    const painted = await new Promise((r) => requestAnimationFrame(() => setTimeout(() => r(performance.now() - started), 0)));
    watching = false;
    observer.disconnect();
    panel.disconnect();
    unlisten();
    const row = document.querySelector('.transfer-row');
    return {
      done, answered, settled, painted, lastFinal, finals, frames, longestGap, loadingShown, mostRows,
      slowFrames,
      longest: longTasks.length ? Math.max(...longTasks) : 0,
      longCount: longTasks.length,
      blocking: longTasks.reduce((sum, d) => sum + (d - 50), 0),
      footer: footer(),
      stored: await db.history.count(),
      firstRow: { fileId: row?.dataset.fileId, kind: row?.dataset.kind },
    };
  }, bucket, batchSize, TEXT_BYTES, expected, onTransfer);
  figures.busy = (await taskSeconds()) - busyBefore;
  if (profiling) fs.writeFileSync(profiling, JSON.stringify((await cdp.send('Profiler.stop')).profile));
  await cdp.detach();
  return figures;
}

function printLoad(f) {
  const wall = f.painted / 1000;
  console.log(`  longest main-thread task: ${f.longCount ? ms(f.longest) : 'none of 50 ms or more'} (PerformanceObserver 'longtask', which sees tasks of 50 ms and over); `
    + `${f.longCount} long tasks, blocking time beyond 50 ms each ${ms(f.blocking)}`);
  console.log(`  main thread busy ${f.busy.toFixed(2)} s of ${wall.toFixed(2)} s (${((f.busy / wall) * 100).toFixed(0)}%, Performance.getMetrics TaskDuration)`);
  console.log(`  longest gap between animation frames: ${ms(f.longestGap)} over ${f.frames} frames (budget 16.7 ms)${f.done ? '' : ' (GAVE UP WAITING after 600 s)'}`);
  const slow = f.slowFrames.map(([at, gap]) => `${ms(gap)} at ${(at / 1000).toFixed(2)} s`);
  console.log(`  gaps of 100 ms and over (${slow.length}; r2_upload answered at ${(f.answered / 1000).toFixed(2)} s): ${slow.slice(0, 12).join(', ') || 'none'}`);
}

// Opening the screen, Next clicks, the store's page reads and paging to the last page.
async function pageFigures(page) {
  // Page 1: from navigation to the first history row in the document, and to
  // the next painted frame. Each open starts from the Upload screen.
  const shown = [];
  for (let i = 0; i < opens; i++) {
    await page.evaluate(() => window.__SKIFF_APP__.navigate('/'));
    await page.waitForFunction(() => !document.querySelector('.transfer-page'));
    shown.push(await page.evaluate(() => new Promise((resolve, reject) => {
      const started = performance.now();
      const limit = setTimeout(() => reject(new Error('no transfer row within 60 s')), 60_000);
      const observer = new MutationObserver(() => {
        if (!document.querySelector('.transfer-row')) return;
        observer.disconnect();
        clearTimeout(limit);
        const inDocument = performance.now() - started;
        requestAnimationFrame(() => setTimeout(() => resolve([inDocument, performance.now() - started]), 0));
      });
      observer.observe(document.body, { childList: true, subtree: true });
      window.__SKIFF_APP__.navigate('/transfer');
    })));
  }
  const firstPage = await page.evaluate(() => ({
    rows: document.querySelectorAll('.transfer-row').length,
    tab: document.querySelector('.transfer-tab.current')?.dataset.tab,
  }));
  console.log(`Transfer screen with ${historySize} finished items, page 1 (tab "${firstPage.tab}", ${firstPage.rows} rows), over ${opens} opens:`);
  console.log(`  navigation to the first row in the document: median ${ms(median(shown.map(([d]) => d)))}, max ${ms(Math.max(...shown.map(([d]) => d)))}`);
  console.log(`  to the next painted frame: median ${ms(median(shown.map(([, p]) => p)))}, max ${ms(Math.max(...shown.map(([, p]) => p)))}`);
  console.log(`  footer: ${await summaryOf(page)}`);

  // Next: from the click to the next page's rows in the document (its number
  // in the footer, no "Loading...", a different first row), and to the next
  // painted frame. Each click is a real mouse click.
  const paged = [];
  for (let i = 0; i < clicks; i++) {
    // The watch is in place before the click is sent.
    await page.evaluate((next) => {
      const firstId = () => document.querySelector('.transfer-row')?.dataset.fileId;
      const before = firstId();
      let started = 0;
      window.__nextShown = new Promise((resolve, reject) => {
        const limit = setTimeout(() => reject(new Error(`page ${next} not shown within 60 s`)), 60_000);
        document.addEventListener('click', () => { started = performance.now(); }, { capture: true, once: true });
        const observer = new MutationObserver(() => {
          const footer = document.querySelector('.transfer-summary')?.textContent ?? '';
          if (!started || !footer.includes(`Page: ${next}/`) || document.querySelector('.transfer-loading')) return;
          const id = firstId();
          if (id === undefined || id === before) return;
          observer.disconnect();
          clearTimeout(limit);
          const inDocument = performance.now() - started;
          requestAnimationFrame(() => setTimeout(() => resolve([inDocument, performance.now() - started]), 0));
        });
        observer.observe(document.querySelector('.transfer-panel'), { childList: true, subtree: true, characterData: true });
      });
    }, i + 2);
    await page.click('.transfer-next');
    paged.push(await page.evaluate(() => window.__nextShown));
  }
  console.log(`Next, over ${clicks} clicks (pages 2 to ${clicks + 1}):`);
  console.log(`  click to the next page's rows in the document: median ${ms(median(paged.map(([d]) => d)))}, max ${ms(Math.max(...paged.map(([d]) => d)))}`);
  console.log(`  to the next painted frame: median ${ms(median(paged.map(([, p]) => p)))}, max ${ms(Math.max(...paged.map(([, p]) => p)))}`);

  // The last page cannot be reached but by thousands of clicks; what showing
  // it costs beyond a click is the store's read with the largest skip.
  const lastSkip = Math.max(0, Math.ceil(historySize / PAGE_SIZE) - 1) * PAGE_SIZE;
  const store = await page.evaluate(async (lastSkip, take, reads) => {
    const { db } = window.__SKIFF_APP__;
    const time = async (skip) => {
      const started = performance.now();
      const [count, records] = await Promise.all([db.history.count(), db.history.page(skip, take)]);
      return { ms: performance.now() - started, count, records: records.length, lastId: records.at(-1)?.fileId };
    };
    const first = [];
    const last = [];
    for (let i = 0; i < reads; i++) {
      first.push(await time(0));
      last.push(await time(lastSkip));
    }
    return { first, last };
  }, lastSkip, PAGE_SIZE, reads);
  const storeMs = (runs) => median(runs.map((r) => r.ms));
  console.log(`store read of a page (history count + page of ${PAGE_SIZE}, through the bridge), median of ${reads}:`);
  console.log(`  first page (skip 0): ${ms(storeMs(store.first))}`);
  console.log(`  last page (skip ${lastSkip}): ${ms(storeMs(store.last))}, ${store.last[0].records} records, oldest ${store.last[0].lastId}, count ${store.last[0].count}`);
  console.log('  (the store alone; the screen paged to its end follows)');

  // Paging to the last page on the screen: Next is pressed as soon as each page
  // shows, until it is disabled. Prints the whole walk and the last step.
  const walk = await page.evaluate(() => new Promise((resolve, reject) => {
    const panel = document.querySelector('.transfer-panel');
    const pressNext = () => document.querySelector('.transfer-next').click();
    const limit = setTimeout(() => reject(new Error('the last page not reached within 20 minutes')), 20 * 60_000);
    const started = performance.now();
    const pageOf = () => /: (\d+)\/(\d+)$/.exec(document.querySelector('.transfer-summary')?.textContent ?? '');
    const from = Number(pageOf()[1]);
    let expected = from + 1;
    let pressedAt = 0;
    const steps = [];
    const observer = new MutationObserver(() => {
      if (document.querySelector('.transfer-loading')) return;
      const shown = pageOf();
      if (!shown || Number(shown[1]) !== expected) return;
      steps.push(performance.now() - pressedAt);
      if (expected === Number(shown[2])) {
        observer.disconnect();
        clearTimeout(limit);
        const rows = [...document.querySelectorAll('.transfer-row')];
        resolve({ total: performance.now() - started, from, pages: expected, steps, rows: rows.length, lastId: rows.at(-1)?.dataset.fileId });
        return;
      }
      expected += 1;
      pressedAt = performance.now();
      pressNext();
    });
    observer.observe(panel, { childList: true, subtree: true, characterData: true });
    pressedAt = performance.now();
    pressNext();
  }));
  const lastSteps = walk.steps.slice(-20);
  console.log(`paging on the screen from page ${walk.from} to the last page (${walk.pages}), Next pressed as soon as each page showed:`);
  console.log(`  ${(walk.total / 1000).toFixed(1)} s in all, ${ms(walk.total / (walk.pages - walk.from))} a page; first 20 pages median ${ms(median(walk.steps.slice(0, 20)))}, last 20 median ${ms(median(lastSteps))}, slowest ${ms(Math.max(...walk.steps))}`);
  console.log(`  last page: ${walk.rows} rows, oldest ${walk.lastId}`);
  await page.click('.transfer-tab[data-tab="all"]');
  await page.waitForFunction(() => / 1\/\d+$/.test(document.querySelector('.transfer-summary')?.textContent ?? ''));
}

let home;
let app;
let sink;
try {
  const filling = Date.now();
  let stored;
  ({ home, stored } = await homeWithHistory(historySize));
  console.log(`history: ${stored} records written in ${((Date.now() - filling) / 1000).toFixed(1)} s (python3 sqlite3, one transaction)`);

  sink = spawnGroup(sinkBin, [], { stdio: ['ignore', 'pipe', 'inherit'] });
  const sinkPort = await new Promise((resolve, reject) => {
    let out = '';
    sink.stdout.setEncoding('utf8');
    sink.stdout.on('data', (d) => {
      out += d;
      if (out.includes('\n')) resolve(Number(out.split('\n')[0]));
    });
    sink.exited.then(() => reject(new Error(`${sinkBin} exited before printing its port`)));
  });

  app = await launchSkiff({ home, env: { AWS_ENDPOINT_URL_S3: `http://127.0.0.1:${sinkPort}` } });
  const { page } = app;
  await page.waitForFunction(() => window.__SKIFF_APP__ !== undefined);
  const bucket = await page.evaluate(async () => {
    const { db } = window.__SKIFF_APP__;
    const id = await db.buckets.put({
      type: 'r2', bucketName: 'bench', accountId: 'bench', accessKey: 'bench', secretKey: 'bench', customDomain: '', s3Api: '',
    });
    return db.buckets.get(id);
  });

  if (!batchOnly) await pageFigures(page);

  // The batch while the screen shows page 1 of tab "all"; then the same batch
  // with the Upload screen shown instead, which tells the screen's share.
  await page.evaluate(() => window.__SKIFF_APP__.navigate('/'));
  await page.waitForFunction(() => !document.querySelector('.transfer-page'));
  await page.evaluate(() => window.__SKIFF_APP__.navigate('/transfer'));
  await page.waitForSelector('.transfer-row');
  // SKIFF_BENCH_TRACE=file.json records a DevTools trace of this batch.
  if (process.env.SKIFF_BENCH_TRACE) await page.tracing.start({ path: process.env.SKIFF_BENCH_TRACE, screenshots: false });
  const onTransfer = await sendBatch(page, bucket, historySize + batchSize, true);
  if (process.env.SKIFF_BENCH_TRACE) await page.tracing.stop();
  console.log(`batch of ${batchSize} text items of ${TEXT_BYTES} bytes to a local S3 sink, Transfer screen on tab "all":`);
  console.log(`  r2_upload answered after ${ms(onTransfer.answered)}; last final report after ${(onTransfer.lastFinal / 1000).toFixed(2)} s (${onTransfer.finals} of ${batchSize})`);
  console.log(`  screen settled (total ${historySize + batchSize}, nothing running) after ${(onTransfer.settled / 1000).toFixed(2)} s, painted after ${(onTransfer.painted / 1000).toFixed(2)} s: ${(batchSize / (onTransfer.painted / 1000)).toFixed(0)} items/s`);
  console.log(`  footer afterwards: ${onTransfer.footer}; history holds ${onTransfer.stored}; first row ${onTransfer.firstRow.fileId?.startsWith('batch-') ? 'from the batch' : 'NOT from the batch'}, ${onTransfer.firstRow.kind}${onTransfer.done ? '' : ' (GAVE UP WAITING after 600 s)'}`);
  printLoad(onTransfer);
  console.log(`  the panel showed "Loading..." ${onTransfer.loadingShown} times; at most ${onTransfer.mostRows} rows at once`);

  await page.evaluate(() => window.__SKIFF_APP__.navigate('/'));
  await page.waitForFunction(() => !document.querySelector('.transfer-page'));
  const onUpload = await sendBatch(page, bucket, historySize + 2 * batchSize, false);
  console.log(`the same batch with the Upload screen shown instead:`);
  console.log(`  r2_upload answered after ${ms(onUpload.answered)}; last final report after ${(onUpload.lastFinal / 1000).toFixed(2)} s (${onUpload.finals} of ${batchSize}), painted after ${(onUpload.painted / 1000).toFixed(2)} s; history holds ${onUpload.stored}`);
  printLoad(onUpload);
} finally {
  await app?.close();
  if (sink) await stopGroup(sink);
  if (home) fs.rmSync(home, { recursive: true, force: true });
}
