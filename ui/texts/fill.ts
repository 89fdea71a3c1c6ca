// Filling a text of the tables: its {name} parts, and the {one|other} choices
// by which the English table writes a word for one thing or for several
// (the Chinese table needs none).

/** The text with each {one|other} choice made by `parts.count` and each {name} part filled in. */
export function fill(text: string, parts: Record<string, string | number>): string {
  const one = Number(parts.count) === 1;
  return text
    .replace(/\{([^{}|]*)\|([^{}|]*)\}/g, (_, single: string, several: string) => (one ? single : several))
    .replace(/\{(\w+)\}/g, (whole, name: string) => (name in parts ? String(parts[name]) : whole));
}
