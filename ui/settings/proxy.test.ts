import { describe, expect, it } from 'vitest';
import { parseProxyUrl } from './proxy';

describe('the manual proxy address', () => {
  it.each([
    ['http://127.0.0.1:7890', 'http://127.0.0.1:7890'],
    [' http://127.0.0.1:7890/ ', 'http://127.0.0.1:7890'],
    ['HTTP://Proxy.Corp.Example:8080', 'http://proxy.corp.example:8080'],
    ['http://[::1]:3128', 'http://[::1]:3128'],
    ['http://[2001:DB8::7]:80', 'http://[2001:db8::7]:80'],
    ['http://localhost:65535', 'http://localhost:65535'],
  ])('%j is kept as %j', (typed, kept) => {
    expect(parseProxyUrl(typed)).toEqual({ ok: true, value: kept });
  });

  it.each([
    ['no scheme', '127.0.0.1:7890'],
    ['https', 'https://127.0.0.1:7890'],
    ['socks', 'socks5://127.0.0.1:1080'],
    ['no port', 'http://127.0.0.1'],
    ['port 0', 'http://127.0.0.1:0'],
    ['port too large', 'http://127.0.0.1:65536'],
    ['IPv6 without brackets', 'http://::1:3128'],
    ['brackets around no IPv6 address', 'http://[zz::1]:3128'],
    ['a user', 'http://user:pw@127.0.0.1:3128'],
    ['a path', 'http://127.0.0.1:3128/proxy'],
    ['a query', 'http://127.0.0.1:3128?x'],
    ['empty', ''],
  ])('%s is refused', (_label, typed) => {
    expect(parseProxyUrl(typed)).toEqual({ ok: false });
  });
});
