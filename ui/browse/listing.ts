// What the Browse screen lists: the folders and objects of one prefix of one
// bucket, a page of 1,000 at a time, the next page only when the view asks for
// it (listing is billed by the request), a filter by name over what is loaded,
// and the rows chosen for an action.
import { type ReadonlySignal, type Signal, computed, signal } from '@preact/signals';
import type { BucketRecord } from '../state/types';
import { nameIn } from './paths';

export const PAGE_SIZE = 1000;

/** One object as `r2_list_objects` lists it. */
export interface ListedObject {
  key: string;
  size: number;
  lastModified: string | number;
  etag: string;
}

/** The answer of `r2_list_objects`: `nextToken` null on the last page. */
export interface ListPage {
  folders: string[];
  objects: ListedObject[];
  nextToken: string | null;
}

export type ListPageCall = (bucket: BucketRecord, prefix: string, continuationToken: string | null) => Promise<ListPage>;

export type Row =
  | { kind: 'folder'; key: string; name: string }
  | { kind: 'object'; key: string; name: string; size: number; lastModified: string | number; etag: string };

export interface ListingView {
  bucket: BucketRecord | null;
  prefix: string;
  folders: Row[];
  objects: Row[];
  loading: boolean;
  /** Why the last page could not be read; cleared by the next attempt. */
  error: string | null;
  /** Every page of the prefix is loaded. */
  complete: boolean;
}

export interface Listing {
  view: Signal<ListingView>;
  filter: Signal<string>;
  /** Folders first, then objects, each in the service's order; only those whose name holds the filter. */
  rows: ReadonlySignal<Row[]>;
  selected: Signal<ReadonlySet<string>>;
  /** Shows `prefix` of `bucket` from its first page; the filter and the choice start empty. */
  open(bucket: BucketRecord | null, prefix?: string): Promise<void>;
  /** The next page, unless one is on its way or none is left. */
  loadMore(): Promise<void>;
  /** The shown prefix read again from its first page. */
  refresh(): Promise<void>;
  toggle(key: string): void;
  selectOnly(key: string): void;
  selectAll(): void;
  clearSelection(): void;
}

const empty = (bucket: BucketRecord | null, prefix: string): ListingView => ({
  bucket,
  prefix,
  folders: [],
  objects: [],
  loading: false,
  error: null,
  complete: bucket === null,
});

function errorText(err: unknown): string {
  if (typeof err === 'string') return err;
  if (err instanceof Error) return err.message;
  return String(err);
}

export function createListing(list: ListPageCall): Listing {
  const view = signal<ListingView>(empty(null, ''));
  const filter = signal('');
  const selected = signal<ReadonlySet<string>>(new Set());
  // Bumped by every open: answers for an earlier prefix are dropped.
  let generation = 0;
  let token: string | null = null;

  const rows = computed(() => {
    const { folders, objects } = view.value;
    const needle = filter.value.trim().toLowerCase();
    const all = folders.length === 0 ? objects : objects.length === 0 ? folders : folders.concat(objects);
    return needle === '' ? all : all.filter((row) => row.name.toLowerCase().includes(needle));
  });

  const fetchPage = async () => {
    const current = view.peek();
    if (current.bucket === null || current.loading || current.complete) return;
    const mine = generation;
    view.value = { ...current, loading: true, error: null };
    try {
      const page = await list(current.bucket, current.prefix, token);
      if (mine !== generation) return;
      const { prefix, folders, objects } = view.peek();
      // The folder's own marker object ("photos/") is the folder, not a row in it.
      const newFolders: Row[] = page.folders
        .filter((folder) => folder !== prefix)
        .map((folder) => ({ kind: 'folder', key: folder, name: nameIn(prefix, folder) }));
      const newObjects: Row[] = page.objects
        .filter((object) => object.key !== prefix)
        .map(({ key, size, lastModified, etag }) => ({ kind: 'object', key, name: nameIn(prefix, key), size, lastModified, etag }));
      token = page.nextToken;
      view.value = {
        ...view.peek(),
        folders: newFolders.length === 0 ? folders : folders.concat(newFolders),
        objects: newObjects.length === 0 ? objects : objects.concat(newObjects),
        loading: false,
        complete: page.nextToken === null || page.nextToken === '',
      };
    } catch (err) {
      if (mine !== generation) return;
      console.error('skiff: the bucket could not be listed', err);
      view.value = { ...view.peek(), loading: false, error: errorText(err) };
    }
  };

  const open: Listing['open'] = (bucket, prefix = '') => {
    generation += 1;
    token = null;
    filter.value = '';
    selected.value = new Set();
    view.value = empty(bucket, prefix);
    return fetchPage();
  };

  const withSelection = (change: (keys: Set<string>) => void) => {
    const keys = new Set(selected.peek());
    change(keys);
    selected.value = keys;
  };

  return {
    view,
    filter,
    rows,
    selected,
    open,
    loadMore: fetchPage,
    refresh: () => {
      // The filter stays: the user is still looking for the same names.
      const { bucket, prefix } = view.peek();
      const kept = filter.peek();
      const opened = open(bucket, prefix);
      filter.value = kept;
      return opened;
    },
    toggle: (key) => withSelection((keys) => (keys.has(key) ? keys.delete(key) : keys.add(key))),
    selectOnly: (key) => {
      selected.value = new Set([key]);
    },
    selectAll: () => {
      selected.value = new Set(rows.peek().map((row) => row.key));
    },
    clearSelection: () => {
      selected.value = new Set();
    },
  };
}
