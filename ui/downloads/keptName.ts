// The name of a downloaded file kept beside a file already in the folder:
// "name (2).ext", then "name (3).ext" and on, the number before the extension
// so that the file still opens with the same program.

/** Where the extension of `name` starts: the last dot, ".tar" taken along; none for ".bashrc". */
function extensionStart(name: string): number {
  const dot = name.lastIndexOf('.');
  if (dot <= 0) return name.length;
  const before = name.lastIndexOf('.', dot - 1);
  return before > 0 && name.slice(before, dot).toLowerCase() === '.tar' ? before : dot;
}

/** `path` with the number `n` after its name: "/d/a.txt" → "/d/a (n).txt". */
export function numberedPath(path: string, separator: string, n: number): string {
  const cut = path.lastIndexOf(separator) + 1;
  const name = path.slice(cut);
  const extension = extensionStart(name);
  return `${path.slice(0, cut)}${name.slice(0, extension)} (${n})${name.slice(extension)}`;
}

/** Numbers tried in one question to the file system. */
const BATCH = 20;

/**
 * For each of `paths`, the first numbered name that nothing holds on disk
 * (`existing` answers those that something holds) and that no other file of
 * the same download will take (`planned`, and the names chosen here).
 */
export async function keptPaths(
  paths: readonly string[],
  separator: string,
  existing: (paths: string[]) => Promise<ReadonlySet<string>>,
  planned: ReadonlySet<string>,
): Promise<Map<string, string>> {
  const chosen = new Map<string, string>();
  const taken = new Set(planned);
  for (let from = 2, open = [...paths]; open.length > 0; from += BATCH) {
    const tries = open.map((path) => Array.from({ length: BATCH }, (_, i) => numberedPath(path, separator, from + i)));
    const onDisk = await existing(tries.flat());
    open = open.filter((path, index) => {
      const free = tries[index].find((candidate) => !onDisk.has(candidate) && !taken.has(candidate));
      if (free === undefined) return true;
      chosen.set(path, free);
      taken.add(free);
      return false;
    });
  }
  return chosen;
}
