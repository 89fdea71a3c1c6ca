// The program as installed from the Debian package: started the way the menu
// entry starts it, its window appears, and closing it ends the process with
// status 0. "Upload with Skiff" as the file managers run it (the desktop
// entry's action, Dolphin's service menu, the Nautilus script): each uploads
// the file it is given and tells the result in a notification.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import {
  launchSkiff, launchOnMotoBucket, listWindows, makeHome, requestWindowClose, spawnGroup, startMoto, stopGroup, waitFor, delay,
  skiffBin, profileEnv,
} from '../e2e/harness.mjs';
import { startDesktopBus } from '../e2e/desktop-bus.mjs';

const desktopEntry = '/usr/share/applications/dev.skiff.Skiff.desktop';
const serviceMenu = '/usr/share/kio/servicemenus/dev.skiff.Skiff.upload.desktop';
const nautilusScript = '/usr/share/skiff/nautilus-scripts/Upload with Skiff';

/** The Exec line of a desktop file's action "upload". */
const actionExec = (file) => fs.readFileSync(file, 'utf8').split('[Desktop Action upload]')[1]?.match(/^Exec=(.*)$/m)?.[1];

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

test('"Upload with Skiff" from the desktop entry, Dolphin and Nautilus uploads the file and notifies', async () => {
  assert.equal(actionExec(desktopEntry), 'skiff upload --notify %F');
  assert.equal(actionExec(serviceMenu), 'skiff upload --notify %F');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'skiff-fm-'));
  const home = makeHome();
  const desktop = await startDesktopBus();
  const moto = await startMoto();
  try {
    // A saved bucket in this profile, then no Skiff running: the command uploads by itself.
    const app = await launchOnMotoBucket(moto, { home });
    await app.close();
    const run = (command, args) => {
      const proc = spawnGroup(command, args, {
        cwd: dir,
        env: profileEnv(home, {
          DBUS_SESSION_BUS_ADDRESS: desktop.busEnv.DBUS_SESSION_BUS_ADDRESS,
          LANG: 'C.UTF-8', LC_ALL: '', LC_MESSAGES: '',
          AWS_ENDPOINT_URL_S3: moto.endpoint,
        }),
        stdio: 'ignore',
      });
      return Promise.race([proc.exited, delay(60_000, 'still running')]).finally(() => stopGroup(proc));
    };
    const launchers = [
      ['the desktop action', (file) => { const [cmd, ...args] = actionExec(desktopEntry).replace('%F', file).split(' '); return run(cmd, args); }],
      ['the Dolphin service menu', (file) => { const [cmd, ...args] = actionExec(serviceMenu).replace('%F', file).split(' '); return run(cmd, args); }],
      // Nautilus runs scripts in the folder shown, with the selected names as arguments.
      ['the Nautilus script', (file) => run(nautilusScript, [path.basename(file)])],
    ];
    for (const [i, [what, launch]] of launchers.entries()) {
      const name = `picked-${i}.txt`;
      fs.writeFileSync(path.join(dir, name), what);
      const before = desktop.notices().length;
      assert.deepEqual(await launch(path.join(dir, name)), { code: 0, signal: null }, what);
      const told = await waitFor(() => desktop.notices()[before], { what: `the notification of ${what}` });
      assert.deepEqual([told.summary, told.body], ['Skiff', "1 uploaded; the links are in Skiff's history"], what);
      const keys = ((await moto.aws(['s3api', 'list-objects-v2', '--bucket', moto.bucket]))?.Contents ?? []).map((o) => o.Key);
      assert.ok(keys.includes(name), `${what}: ${name} on the service`);
    }
  } finally {
    await moto.stop();
    await desktop.stop();
    fs.rmSync(dir, { recursive: true, force: true });
    fs.rmSync(home, { recursive: true, force: true });
  }
});
