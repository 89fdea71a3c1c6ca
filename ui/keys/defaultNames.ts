// Default names of pasted and typed items: the local date and time to the
// second, and "-2", "-3", … for further items of the same second, so that two
// of them never get the same key (the later upload would replace the earlier).

const two = (n: number) => String(n).padStart(2, '0');

/** Local date and time as YYYY-MM-DD_HH-mm-ss. */
export function timestampName(at: Date = new Date()): string {
  const date = `${String(at.getFullYear()).padStart(4, '0')}-${two(at.getMonth() + 1)}-${two(at.getDate())}`;
  return `${date}_${two(at.getHours())}-${two(at.getMinutes())}-${two(at.getSeconds())}`;
}

export const defaultTextName = (at: Date = new Date()): string => `${timestampName(at)}.txt`;

export interface DefaultNames {
  /** A name for an item made at `at` ending in `extension` (".txt", ".png", …). */
  next(at: Date, extension: string): string;
}

export function createDefaultNames(): DefaultNames {
  let second = '';
  const given = new Set<string>();
  return {
    next(at, extension) {
      const stem = timestampName(at);
      if (stem !== second) {
        second = stem;
        given.clear();
      }
      let name = `${stem}${extension}`;
      for (let n = 2; given.has(name); n++) name = `${stem}-${n}${extension}`;
      given.add(name);
      return name;
    },
  };
}

/** The one instance of the program, shared by the clipboard and the New Text dialog. */
export const defaultNames: DefaultNames = createDefaultNames();
