// Key search over a large history, through the real executable: 100,000
// finished uploads (bench/transfer_history.py), then page 1 of a search for
// queries of one, two and more characters, common and rare, as the store
// answers them through the bridge (count + page, as the screen asks), and on
// the screen from the last keystroke to the rows in the document (the search
// box waits 200 ms for the next key first; that wait is left out). Also the
// first open after the records were written, which fills in their search
// column (what an earlier version's database costs once).
// Run under an X display (bench/history_search.sh starts Xvfb):
//   SKIFF_BIN=build/skiff node bench/history_search.mjs [history]
import fs from 'node:fs';
import { launchSkiff } from '../tests/e2e/harness.mjs';
import { homeWithHistory } from './history_home.mjs';

const historySize = Number(process.argv[2] ?? 100000);
const reads = 9;
const PAGE_SIZE = 20;
const SEARCH_DELAY_MS = 200;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (x) => `${x.toFixed(1)} ms`;
// Keys are history/NNN/file-NNNNNN.bin: from every record matching to none.
const QUERIES = [
  ['1 character, in every key', 'h'],
  ['1 character, in a tenth of the keys', '7'],
  ['2 characters', '99'],
  ['common, any case', 'FILE-'],
  ['about 1,000 matches', 'history/042/'],
  ['1 match, the oldest', `file-${String(historySize - 1).padStart(6, '0')}`],
  ['no match', 'zzz-none'],
];

let home;
let app;
try {
  let stored;
  ({ home, stored } = await homeWithHistory(historySize));
  console.log(`history: ${stored} records written without their search column (as an earlier version leaves them)`);

  const opening = Date.now();
  app = await launchSkiff({ home });
  const { page } = app;
  await page.waitForFunction(() => window.__SKIFF_APP__ !== undefined);
  await page.evaluate(() => window.__SKIFF_APP__.db.history.count());
  console.log(`first open, the search column filled in: ${((Date.now() - opening) / 1000).toFixed(2)} s from start to the first store answer`);

  const matches = new Map();
  console.log(`store read of page 1 of a search (count + page of ${PAGE_SIZE}, through the bridge), median of ${reads}:`);
  for (const [label, query] of QUERIES) {
    for (const tab of ['all', 'failed']) {
      const runs = await page.evaluate(async (query, tab, take, reads) => {
        const { db } = window.__SKIFF_APP__;
        const out = [];
        for (let i = 0; i < reads; i++) {
          const started = performance.now();
          const [count, records] = await Promise.all([db.history.count({ tab, query }), db.history.page(0, take, { tab, query })]);
          out.push({ ms: performance.now() - started, count, rows: records.length });
        }
        return out;
      }, query, tab, PAGE_SIZE, reads);
      if (tab === 'all') matches.set(query, runs[0].count);
      console.log(`  ${label} (${JSON.stringify(query)}), tab ${tab}: ${ms(median(runs.map((r) => r.ms)))} (max ${ms(Math.max(...runs.map((r) => r.ms)))}), ${runs[0].count} matches, ${runs[0].rows} rows`);
    }
  }

  await page.evaluate(() => window.__SKIFF_APP__.navigate('/transfer'));
  await page.waitForSelector('.transfer-row');
  console.log(`on the screen, from the last keystroke to page 1 in the document, less the ${SEARCH_DELAY_MS} ms typing pause:`);
  // A query every key holds changes nothing on the screen, so nothing can be timed there.
  for (const [label, query] of QUERIES.filter(([, query]) => matches.get(query) !== historySize)) {
    const shownMs = [];
    for (let i = 0; i < 3; i++) {
      await page.$eval('.transfer-search', (el) => { el.value = ''; el.dispatchEvent(new Event('input', { bubbles: true })); });
      await page.waitForFunction((n) => document.querySelector('.transfer-summary')?.textContent.includes(`: ${n} `), {}, historySize);
      shownMs.push(await page.evaluate((query, delay) => new Promise((resolve, reject) => {
        const panel = document.querySelector('.transfer-panel');
        const limit = setTimeout(() => reject(new Error('search not shown within 30 s')), 30_000);
        const box = document.querySelector('.transfer-search');
        let started = 0;
        const observer = new MutationObserver(() => {
          // Shown: no "Loading...", and "Nothing" or a footer with another total.
          if (document.querySelector('.transfer-loading')) return;
          const summary = document.querySelector('.transfer-summary')?.textContent ?? '';
          const nothing = document.querySelector('.transfer-nothing');
          if (!nothing && (summary === '' || summary.includes(`: ${window.__total} `))) return;
          observer.disconnect();
          clearTimeout(limit);
          resolve(performance.now() - started - delay);
        });
        window.__total = Number(/: (\d+) /.exec(document.querySelector('.transfer-summary').textContent)[1]);
        observer.observe(panel, { childList: true, subtree: true, characterData: true });
        box.value = query;
        started = performance.now();
        box.dispatchEvent(new Event('input', { bubbles: true }));
      }), query, SEARCH_DELAY_MS));
    }
    console.log(`  ${label} (${JSON.stringify(query)}): median ${ms(median(shownMs))}`);
  }
} finally {
  await app?.close();
  if (home) fs.rmSync(home, { recursive: true, force: true });
}
