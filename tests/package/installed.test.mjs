// The program as installed from the Debian package: started the way the menu
// entry starts it, its window appears, and closing it ends the process with
// status 0.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { execFileSync } from 'node:child_process';
import { launchSkiff, listWindows, requestWindowClose, waitFor, delay, skiffBin } from '../e2e/harness.mjs';

const desktopEntry = '/usr/share/applications/dev.skiff.Skiff.desktop';

test('the menu entry names the installed program', () => {
  const exec = fs.readFileSync(desktopEntry, 'utf8').match(/^Exec=(\S+)/m)?.[1];
  assert.equal(exec, 'skiff');
  assert.equal(execFileSync('sh', ['-c', 'command -v skiff'], { encoding: 'utf8' }).trim(), skiffBin);
});

test('the installed program opens its window and exits with status 0 when it is closed', async () => {
  const app = await launchSkiff();
  try {
    const win = await waitFor(async () => (await listWindows()).find((w) => w.mapped && w.pid === app.proc.pid),
      { what: 'the window of the installed program', timeoutMs: 30_000 });
    assert.equal(win.name, 'Skiff');
    assert.equal(await app.page.title(), 'Skiff');
    app.browser.disconnect();
    await requestWindowClose(win.id);
    const exit = await Promise.race([app.proc.exited, delay(20_000, 'still running')]);
    assert.deepEqual(exit, { code: 0, signal: null }, app.diag());
  } finally {
    await app.close();
  }
});
