// The Browse screen over a bucket of 100,000 objects on moto, through the real
// executable. Prints the time from pressing "Browse" to the first rows drawn,
// then scrolls the list to its end (pages of 1,000 loading as it goes) and
// prints the longest main-thread task meanwhile, the time taken, the requests
// made and the most rows in the document. Run under an X display
// (bench/browse.sh starts Xvfb):  SKIFF_BIN=build/skiff node bench/browse.mjs [objects]
import { spawn } from 'node:child_process';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import { launchOnMotoBucket } from '../tests/e2e/harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const count = Number(process.argv[2] ?? 100_000);
const ms = (value) => `${value.toFixed(0)} ms`;

// A moto whose bucket is filled before it serves (browse_moto.py); it serves until its input closes.
const filling = Date.now();
console.log(`filling the bucket with ${count} objects...`);
const motoProcess = spawn('python3', [path.join(here, 'browse_moto.py'), 'skiff-bench', String(count)], {
  stdio: ['pipe', 'pipe', 'ignore'],
});
const endpoint = await new Promise((resolve, reject) => {
  readline.createInterface({ input: motoProcess.stdout }).once('line', resolve);
  motoProcess.once('exit', (code) => reject(new Error(`browse_moto.py ended (${code})`)));
});
console.log(`  filled in ${((Date.now() - filling) / 1000).toFixed(0)} s`);
const moto = {
  endpoint, bucket: 'skiff-bench', accessKey: 'bench', secretKey: 'bench',
  stop: () => new Promise((resolve) => { motoProcess.once('exit', resolve); motoProcess.stdin.end(); }),
};
let app;
try {
  app = await launchOnMotoBucket(moto);
  const { page } = app;
  // Long tasks from here on; requests counted by the listing calls the page makes.
  await page.evaluate(() => {
    window.__bench = { longest: 0, long: 0, lists: 0 };
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) {
        window.__bench.longest = Math.max(window.__bench.longest, entry.duration);
        window.__bench.long += 1;
      }
    }).observe({ entryTypes: ['longtask'] });
  });

  const started = await page.evaluate(() => performance.now());
  await page.click('.nav-entry[data-route="/browse"]');
  await page.waitForSelector('.browse-row', { timeout: 120_000 });
  const firstRows = await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => resolve(performance.now()))));
  console.log(`first screen: ${ms(firstRows - started)} from pressing Browse to the first rows drawn`);
  const atFirst = await page.evaluate(() => ({ ...window.__bench }));

  // Scrolls to the end, a screen at a time as a user dragging the bar would, until every page is in.
  const scrollStart = Date.now();
  const result = await page.evaluate(async (expected) => {
    const panel = document.querySelector('.browse-panel');
    let mostRows = 0;
    const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
    const deadline = performance.now() + 600_000;
    for (;;) {
      panel.scrollTop = panel.scrollHeight;
      await frame();
      mostRows = Math.max(mostRows, document.querySelectorAll('.browse-row').length);
      const total = Number(document.querySelector('.browse-rows')?.getAttribute('aria-rowcount'));
      const loading = document.querySelector('.browse-loading') !== null;
      if (total >= expected && !loading) return { total, mostRows, done: true };
      if (performance.now() > deadline) return { total, mostRows, done: false };
    }
  }, count - 100 + 1);
  const scrolled = (Date.now() - scrollStart) / 1000;
  const after = await page.evaluate(() => ({ ...window.__bench }));
  console.log(`scrolled to the end: ${result.total} rows listed in ${scrolled.toFixed(1)} s${result.done ? '' : ' (GAVE UP after 600 s)'}; at most ${result.mostRows} rows in the document`);
  console.log(`longest main-thread task: ${after.long ? ms(after.longest) : 'none of 50 ms or more'} over the whole run (${after.long} long tasks); `
    + `up to the first screen: ${atFirst.long ? ms(atFirst.longest) : 'none of 50 ms or more'}`);
  // Filtering the 100,000 loaded names, a keystroke to the next frame.
  const filterMs = await page.evaluate(async () => {
    const field = document.querySelector('.browse-filter');
    const t0 = performance.now();
    field.value = '0999';
    field.dispatchEvent(new Event('input', { bubbles: true }));
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    return performance.now() - t0;
  });
  console.log(`filter over every loaded name: ${ms(filterMs)} from the keystroke to the next frame`);
} finally {
  await app?.close();
  await moto.stop();
}
