// A private D-Bus session bus on which desktop-peers.py plays the desktop: a
// StatusNotifierWatcher, so that Skiff shows its tray icon, and a notification
// server. What the peers hear (registered items, notifications) is collected.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { spawnGroup, stopGroup, waitFor } from './harness.mjs';

export const PEERS = path.join(path.dirname(new URL(import.meta.url).pathname), 'desktop-peers.py');
// The system Python: it has the D-Bus and GLib bindings.
export const PYTHON = '/usr/bin/python3';

/**
 * Starts the bus and the peers: { busEnv, heard, notices(), peer(...args), clickNotice(id), stop() }.
 * `busEnv` is this process's environment with the bus's address.
 */
export async function startDesktopBus() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'skiff-bus-'));
  const heard = [];
  let bus;
  let peers;
  const stop = async () => {
    if (peers) await stopGroup(peers);
    if (bus) await stopGroup(bus);
    fs.rmSync(dir, { recursive: true, force: true });
  };
  try {
    // A bus that starts no services of its own (no keyring, no notification daemon of the system).
    const config = path.join(dir, 'bus.conf');
    fs.writeFileSync(config, `<busconfig><type>session</type><listen>unix:dir=${dir}</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy></busconfig>`);
    bus = spawnGroup('dbus-daemon', ['--config-file', config, '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'ignore'] });
    const address = await new Promise((resolve, reject) => {
      readline.createInterface({ input: bus.stdout }).once('line', resolve);
      bus.once('exit', () => reject(new Error('dbus-daemon ended')));
    });
    const busEnv = { ...process.env, DBUS_SESSION_BUS_ADDRESS: address.trim() };
    peers = spawnGroup(PYTHON, [PEERS, 'serve'], { env: busEnv, stdio: ['pipe', 'pipe', 'inherit'] });
    readline.createInterface({ input: peers.stdout }).on('line', (line) => heard.push({ ...JSON.parse(line), at: Date.now() }));
    await waitFor(() => heard.some((e) => e.event === 'ready'), { what: 'the desktop peers' });
    return {
      busEnv,
      heard,
      notices: () => heard.filter((e) => e.event === 'notify'),
      peer: (...args) => execFileSync(PYTHON, [PEERS, ...args], { env: busEnv, timeout: 10_000 }).toString(),
      clickNotice: (id) => peers.stdin.write(`click ${id}\n`),
      stop,
    };
  } catch (e) {
    await stop();
    throw e;
  }
}
