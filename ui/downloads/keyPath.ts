// How a key becomes a path below the folder a download goes to: what follows
// the folder shown, split on "/", each piece a file or folder name.
// Only plain names: an empty, "." or ".." name would lead somewhere else than
// where the key says (".." out of the chosen folder), and on Windows a "\" is
// one more separator and a ":" names a drive ("C:") or a file's hidden stream
// ("a.txt:b"). The engine refuses the same; the page names such keys first.

/** The names `rest` stands for below the chosen folder, or null when one of them is not a plain name. */
export function localNames(rest: string, separator: string): string[] | null {
  const windows = separator === '\\';
  const names = rest.split('/');
  const plain = (name: string) => name !== '' && name !== '.' && name !== '..' && !(windows && /[\\:]/.test(name));
  return names.every(plain) ? names : null;
}
