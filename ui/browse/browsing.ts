// What the Browse screen keeps between visits: the bucket commands, the
// listing of the folder shown and the pictures of its rows.
import { invoke } from '../bridge';
import type { BucketRecord } from '../state/types';
import { bucketCommands } from './commands';
import { type Row, createListing } from './listing';
import { thumbnailService } from './native';
import { createThumbnails } from './thumbnails';

export const commands = bucketCommands(invoke);
// Kept between visits: coming back shows the same folder without listing it again.
export const listing = createListing((bucket, prefix, token) => commands.list(bucket, prefix, token));
export const thumbnails = createThumbnails(thumbnailService, commands.download);

export const openFolder = (bucket: BucketRecord | null, prefix: string) => {
  thumbnails.reset();
  return listing.open(bucket, prefix);
};

/** The rows the actions work on: the chosen ones, in the order shown. */
export function chosenRows(): Row[] {
  const chosen = listing.selected.peek();
  if (chosen.size === 0) return [];
  const { folders, objects } = listing.view.peek();
  return [...folders, ...objects].filter((row) => chosen.has(row.key));
}
