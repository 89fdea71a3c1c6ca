// A home folder whose database Skiff made itself, then filled with `count`
// finished uploads by bench/transfer_history.py while Skiff was closed.
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchSkiff, makeHome } from '../tests/e2e/harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));

/** Answers the home and how many records the history then holds. */
export async function homeWithHistory(count) {
  const home = makeHome();
  const app = await launchSkiff({ home });
  try {
    await app.page.waitForFunction(() => window.__SKIFF_APP__ !== undefined);
    await app.page.evaluate(() => window.__SKIFF_APP__.db.history.count());
  } finally {
    await app.close();
  }
  const database = path.join(home, '.local', 'share', 'Skiff', 'AppDatabase.sqlite');
  const stored = execFileSync('python3', [path.join(here, 'transfer_history.py'), database, String(count)], { encoding: 'utf8' }).trim();
  return { home, stored };
}
