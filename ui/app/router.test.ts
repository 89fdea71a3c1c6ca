import { describe, expect, it } from 'vitest';
import { routeOf } from './router';

describe('routeOf', () => {
  it.each([
    ['', '/index.html', '/'],
    ['#/', '/index.html', '/'],
    ['#/transfer', '/index.html', '/transfer'],
    ['#/setting', '/index.html', '/setting'],
    ['#/nope', '/index.html', '/nope'],
    ['#setting', '/index.html', '/setting'],
    ['', '/transfer.html', '/transfer'],
    ['', '/setting.html', '/setting'],
    ['#/', '/setting.html', '/'],
    ['#/%E7%85%A7%E7%89%87', '/index.html', '/照片'],
  ])('hash %j on %s is route %s', (hash, pathname, route) => {
    expect(routeOf({ hash, pathname })).toBe(route);
  });
});
