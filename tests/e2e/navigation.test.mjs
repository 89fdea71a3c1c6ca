// The web view never leaves the program's own origin: its pages come only from
// skiff://app/, links to other origins that ask for a new window go to the
// system's handler, and nothing navigates the window away.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { APP_URL, launchSkiff, waitFor, sleep } from './harness.mjs';

let app;
let opened;  // file the stand-in handler appends every URL it is given to

before(async () => {
  const bin = fs.mkdtempSync(path.join(fs.realpathSync('/tmp'), 'skiff-browser-'));
  opened = path.join(bin, 'opened.txt');
  // On Linux the system's default handler is reached through xdg-open; a stand-in
  // first on PATH records what it is given instead of starting a browser.
  fs.writeFileSync(path.join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`, { mode: 0o755 });
  app = await launchSkiff({ env: { PATH: `${bin}:${process.env.PATH}` } });
});

after(async () => {
  await app?.close();
});

const openedUrls = () => (fs.existsSync(opened) ? fs.readFileSync(opened, 'utf8').split('\n').filter(Boolean) : []);

// Adds a link to the page and clicks it with the given modifier keys held.
async function clickLink(href, { target = '', modifiers = [] } = {}) {
  await app.page.evaluate((href, target) => {
    document.getElementById('skiff-test-link')?.remove();
    const a = document.createElement('a');
    a.id = 'skiff-test-link';
    a.href = href;
    if (target) a.target = target;
    a.textContent = 'link';
    a.style.cssText = 'position:fixed;left:10px;top:300px;font-size:40px;z-index:99999';
    document.body.appendChild(a);
  }, href, target);
  for (const key of modifiers) await app.page.keyboard.down(key);
  await app.page.click('#skiff-test-link');
  for (const key of modifiers) await app.page.keyboard.up(key);
}

test('the start page loads only from the program itself', async () => {
  const requests = [];
  const onRequest = (request) => requests.push(request.url());
  app.page.on('request', onRequest);
  await app.page.reload({ waitUntil: 'load' });
  app.page.off('request', onRequest);
  assert.ok(requests.length >= 2, `too few requests seen: ${requests}`);
  for (const url of requests) assert.ok(url.startsWith('skiff://app/'), `loaded from elsewhere: ${url}`);
  await app.page.waitForFunction(() => typeof window.__SKIFF__ === 'object');
});

test('links that ask for a new window open in the system handler, the page stays', async () => {
  const cases = [
    { href: 'https://example.com/new-window', target: '_blank' },
    { href: 'https://example.com/ctrl-click', modifiers: ['Control'] },
    { href: 'https://example.com/shift-click', modifiers: ['Shift'] },
    { href: 'mailto:team@example.com', target: '_blank' },
  ];
  for (const c of cases) {
    await clickLink(c.href, c);
    await waitFor(() => openedUrls().includes(c.href), { what: `${c.href} handed to the system` });
    assert.equal(app.page.url(), APP_URL);
  }
  const pages = (await app.browser.pages()).map((p) => p.url());
  assert.deepEqual(pages, [APP_URL], 'no second page was kept');
});

test('other links neither navigate the page nor leave the program', async () => {
  const before = openedUrls().length;
  const cases = [
    { href: 'https://example.com/same-window' },
    { href: 'file:///etc/hostname', target: '_blank' },
    { href: 'ftp://example.com/x', target: '_blank' },
  ];
  for (const c of cases) {
    await clickLink(c.href, c);
    await sleep(700);
    assert.equal(app.page.url(), APP_URL, `${c.href} navigated the page`);
  }
  assert.deepEqual(openedUrls().slice(before), []);
  // The page is still alive and its bridge answers.
  const reply = await app.page.evaluate(() => window.__SKIFF__.invoke('nope', {}).catch((e) => e));
  assert.match(reply, /nope/);
});
