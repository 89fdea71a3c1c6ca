import { describe, expect, it } from 'vitest';
import { fakeBucket, testBucket } from '../testing/fakeBucket';
import { type ListPage, createListing } from './listing';

const names = (rows: ReadonlyArray<{ name: string }>) => rows.map((row) => row.name);

describe('the listing', () => {
  it('shows folders first, then objects, and hides the folder’s own marker', async () => {
    const bucket = fakeBucket(['b.png', 'a/1.txt', 'a/', 'c/d/e.txt', 'a.txt', 'photos/', 'photos/x.jpg']);
    const listing = createListing((b, prefix, token) => bucket.commands.list(b, prefix, token));
    await listing.open(testBucket);
    expect(names(listing.rows.value)).toEqual(['a', 'c', 'photos', 'a.txt', 'b.png']);
    expect(listing.rows.value[0]).toMatchObject({ kind: 'folder', key: 'a/' });
    await listing.open(testBucket, 'photos/');
    expect(names(listing.rows.value)).toEqual(['x.jpg']);
    expect(listing.view.value.complete).toBe(true);
  });

  it('asks for the next page only when told, each key once, and stops at the end', async () => {
    const keys = Array.from({ length: 2500 }, (_, i) => `k${String(i).padStart(5, '0')}`);
    const bucket = fakeBucket(keys);
    const listing = createListing((b, prefix, token) => bucket.commands.list(b, prefix, token));
    await listing.open(testBucket);
    expect(listing.rows.value).toHaveLength(1000);
    expect(bucket.calls).toHaveLength(1);
    await listing.loadMore();
    await listing.loadMore();
    await listing.loadMore(); // nothing left: no request
    expect(bucket.calls).toHaveLength(3);
    expect(names(listing.rows.value)).toEqual(keys);
    expect(listing.view.value.complete).toBe(true);
  });

  it('filters the loaded names without listing again, and keeps the filter on refresh', async () => {
    const bucket = fakeBucket(['Holiday.PNG', 'notes.txt', 'holidays/a.png']);
    const listing = createListing((b, prefix, token) => bucket.commands.list(b, prefix, token));
    await listing.open(testBucket);
    listing.filter.value = ' holi ';
    expect(names(listing.rows.value)).toEqual(['holidays', 'Holiday.PNG']);
    expect(bucket.calls).toHaveLength(1);
    await listing.refresh();
    expect(listing.filter.value).toBe(' holi ');
    expect(names(listing.rows.value)).toEqual(['holidays', 'Holiday.PNG']);
  });

  it('drops the answer for a folder left before it came', async () => {
    let release: (page: ListPage) => void = () => {};
    const late = new Promise<ListPage>((resolve) => (release = resolve));
    const bucket = fakeBucket(['b/2.txt']);
    const listing = createListing((b, prefix, token) => (prefix === 'a/' ? late : bucket.commands.list(b, prefix, token)));
    const slow = listing.open(testBucket, 'a/');
    await listing.open(testBucket, 'b/');
    release({ folders: [], objects: [{ key: 'a/1.txt', size: 1, lastModified: '', etag: '' }], nextToken: null });
    await slow;
    expect(listing.view.value.prefix).toBe('b/');
    expect(names(listing.rows.value)).toEqual(['2.txt']);
  });

  it('keeps what was loaded when a page fails, and the next attempt goes on from there', async () => {
    const bucket = fakeBucket(Array.from({ length: 1500 }, (_, i) => `k${String(i).padStart(4, '0')}`));
    let fail = false;
    const listing = createListing((b, prefix, token) => (fail ? Promise.reject('AccessDenied') : bucket.commands.list(b, prefix, token)));
    await listing.open(testBucket);
    fail = true;
    await listing.loadMore();
    expect(listing.view.value).toMatchObject({ error: 'AccessDenied', loading: false, complete: false });
    expect(listing.rows.value).toHaveLength(1000);
    fail = false;
    await listing.loadMore();
    expect(listing.view.value.error).toBeNull();
    expect(listing.rows.value).toHaveLength(1500);
  });

  it('chooses rows one at a time, adds and removes them, and forgets them in another folder', async () => {
    const bucket = fakeBucket(['a.txt', 'b.txt', 'c/d.txt']);
    const listing = createListing((b, prefix, token) => bucket.commands.list(b, prefix, token));
    await listing.open(testBucket);
    listing.selectOnly('a.txt');
    listing.toggle('c/');
    listing.toggle('a.txt');
    expect([...listing.selected.value]).toEqual(['c/']);
    listing.selectAll();
    expect(listing.selected.value.size).toBe(3);
    await listing.open(testBucket, 'c/');
    expect(listing.selected.value.size).toBe(0);
  });
});
