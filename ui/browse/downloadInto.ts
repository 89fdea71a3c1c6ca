// A download into the folder the user chose. Each key becomes a path below it
// by plain names only; any other key gets a failed row naming it and is asked
// of no one. Before anything starts, each file already there is asked about:
// replaced, kept beside the new one under a numbered name, or skipped. The
// engine checks both again as it writes, so a file that comes meanwhile is
// kept and its row fails.
import type { Downloads } from '../downloads/downloads';
import { keptPaths, numberedPath } from '../downloads/keptName';
import { downloadTargets } from './actions';
import type { DownloadPlace } from './commands';

export type ReplaceChoice = 'replace' | 'keep' | 'skip';

/**
 * A file already in the folder: its path below the folder, the numbered name
 * a kept copy could get, and how many more files are in question after it.
 */
export interface ReplaceQuestion {
  name: string;
  example: string;
  others: number;
}

export interface ReplaceAnswer {
  choice: ReplaceChoice;
  /** The same answer for the other files in question. */
  forOthers: boolean;
}

export interface DownloadIntoDeps {
  /** Those of `paths` that something holds already. */
  existing(paths: string[]): Promise<ReadonlySet<string>>;
  ask(question: ReplaceQuestion): Promise<ReplaceAnswer>;
  downloads: Pick<Downloads, 'refuse' | 'start'>;
  download(key: string, path: string, id: string, place: DownloadPlace): Promise<void>;
  /** Told how many files start and how many were refused, before they run. */
  announce(started: number, refused: number): void;
}

/** The answer for each path already taken, asked in the order of the paths. */
async function answersFor(taken: readonly string[], base: string, separator: string, ask: DownloadIntoDeps['ask']) {
  const answers = new Map<string, ReplaceChoice>();
  let always: ReplaceChoice | null = null;
  for (const [index, path] of taken.entries()) {
    if (always === null) {
      const name = path.slice(base.length);
      const { choice, forOthers } = await ask({ name, example: numberedPath(name, separator, 2), others: taken.length - index - 1 });
      answers.set(path, choice);
      if (forOthers) always = choice;
    } else {
      answers.set(path, always);
    }
  }
  return answers;
}

/** Downloads `keys` (seen from `shownPrefix`) into `folder`; settles when every download has ended. */
export async function downloadInto(keys: readonly string[], shownPrefix: string, folder: string, separator: string, deps: DownloadIntoDeps): Promise<void> {
  const base = folder.endsWith(separator) ? folder : folder + separator;
  const targets = downloadTargets(keys, shownPrefix, folder, separator);
  const refused = targets.filter((target) => target.path === null).map((target) => target.key);
  const placed = targets.filter((target): target is { key: string; path: string } => target.path !== null);

  const existing = placed.length === 0 ? new Set<string>() : await deps.existing(placed.map((target) => target.path));
  const answers = await answersFor(
    placed.filter((target) => existing.has(target.path)).map((target) => target.path),
    base,
    separator,
    deps.ask,
  );
  const kept = await keptPaths(
    [...answers].filter(([, choice]) => choice === 'keep').map(([path]) => path),
    separator,
    deps.existing,
    new Set(placed.map((target) => target.path)),
  );

  const entries: Array<{ key: string; path: string }> = [];
  const replacing = new Set<string>();
  for (const { key, path } of placed) {
    const choice = answers.get(path);
    if (choice === 'skip') continue;
    if (choice === 'replace') replacing.add(path);
    entries.push({ key, path: kept.get(path) ?? path });
  }
  deps.downloads.refuse(refused);
  deps.announce(entries.length, refused.length);
  await deps.downloads.start(entries, (key, path, id) => deps.download(key, path, id, { inside: folder, replace: replacing.has(path) }));
}
