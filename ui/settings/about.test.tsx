import fs from 'node:fs';
import type { VNode } from 'preact';
import { describe, expect, it } from 'vitest';
import { parseThirdParty } from '../about/aboutModule';
import { appState } from '../state/appState';
import { en, zh } from '../texts';
import { AboutPanel } from './AboutPanel';

const repoFile = (name: string) => fs.readFileSync(new URL(`../../${name}`, import.meta.url), 'utf8');

/** The panel's element tree, read without a DOM: each node's class and its text. */
function find(node: unknown, cls: string): VNode[] {
  if (Array.isArray(node)) return node.flatMap((n) => find(n, cls));
  if (!node || typeof node !== 'object') return [];
  const v = node as VNode<{ class?: string; children?: unknown }>;
  const own = (v.props.class ?? '').split(' ').includes(cls) ? [v] : [];
  return [...own, ...find(v.props.children, cls)];
}
function text(node: unknown): string {
  if (Array.isArray(node)) return node.map(text).join('');
  if (typeof node === 'string' || typeof node === 'number') return String(node);
  if (!node || typeof node !== 'object') return '';
  return text((node as VNode<{ children?: unknown }>).props.children);
}
const cells = (row: VNode) => (row.props as { children: unknown[] }).children.map(text);

describe('the About panel', () => {
  // The table's rows as a reader of the file sees them, independent of the build plug-in.
  const table = repoFile('resources/third_party.tsv')
    .split('\n')
    .filter((line) => /^[a-z]+\t/.test(line))
    .map((line) => line.split('\t'));
  const version = /project\(skiff VERSION (\S+)/.exec(repoFile('CMakeLists.txt'))?.[1];

  it.each([
    ['en', en],
    ['zh', zh],
  ])('in %s shows the version, the license and every row of third_party.tsv', (locale, t) => {
    appState.updateSettings({ locale });
    const panel = AboutPanel();
    expect(text(find(panel, 'about-panel')[0].props.children)).toContain(t.about.title);
    expect(version).toMatch(/^\d+\.\d+\.\d+$/);
    expect(text(find(panel, 'about-version'))).toBe(version);
    expect(text(find(panel, 'about-license'))).toBe('GPL-3.0-or-later');
    expect(text(find(panel, 'about-note'))).toBe(t.about.licenseNote);
    expect(text(find(panel, 'about-components')[0].props.children)).toContain(`${table.length}`);

    expect(table.length).toBeGreaterThan(50);
    const kinds = t.about.kinds as Record<string, string>;
    expect(find(panel, 'about-component').map(cells)).toEqual(
      table.map(([kind, name, license]) => [name, kinds[kind], license]),
    );
  });

  it('names a kind of every row in both languages', () => {
    for (const [kind] of table) {
      expect(Object.keys(en.about.kinds)).toContain(kind);
      expect(Object.keys(zh.about.kinds)).toContain(kind);
    }
  });
});

describe('parseThirdParty', () => {
  it('skips comments and blank lines and keeps kind, name and license', () => {
    expect(parseThirdParty('# kind\tname\n\nnpm\tpreact\tMIT\tJason Miller\n')).toEqual([
      { kind: 'npm', name: 'preact', license: 'MIT' },
    ]);
  });

  it('refuses a row without a license, so that the build stops', () => {
    expect(() => parseThirdParty('npm\tpreact\n')).toThrow('third_party.tsv: a row without kind, name or license: npm\tpreact');
  });
});
