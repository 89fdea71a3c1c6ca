// A Vite plug-in that gives the pages the facts of the About panel at build
// time, as the module "virtual:skiff-about": the version and license that
// CMakeLists.txt sets and the components of resources/third_party.tsv. Both
// files stay the only place these are written.
import fs from 'node:fs';
import type { Plugin } from 'vite';

const MODULE_ID = 'virtual:skiff-about';
const RESOLVED_ID = `\0${MODULE_ID}`;

export interface Component {
  kind: string;
  name: string;
  license: string;
}

/** One component per row that is not a comment: kind, name, license, copyright holders. */
export function parseThirdParty(table: string): Component[] {
  return table
    .split('\n')
    .filter((line) => line.trim() !== '' && !line.startsWith('#'))
    .map((line) => {
      const [kind, name, license] = line.split('\t');
      if (!kind || !name || !license) throw new Error(`third_party.tsv: a row without kind, name or license: ${line}`);
      return { kind, name, license };
    });
}

/** The project version and SKIFF_LICENSE as CMakeLists.txt sets them. */
export function parseProject(cmakeLists: string): { version: string; license: string } {
  const version = /^project\(\s*skiff\s+VERSION\s+([0-9.]+)/m.exec(cmakeLists)?.[1];
  const license = /^set\(SKIFF_LICENSE\s+([^\s)]+)\)/m.exec(cmakeLists)?.[1];
  if (!version || !license) throw new Error('CMakeLists.txt: no project VERSION or SKIFF_LICENSE');
  return { version, license };
}

export function aboutModule(cmakeListsPath: string, thirdPartyPath: string): Plugin {
  return {
    name: 'skiff-about',
    resolveId: (id) => (id === MODULE_ID ? RESOLVED_ID : undefined),
    load(id) {
      if (id !== RESOLVED_ID) return undefined;
      this.addWatchFile(cmakeListsPath);
      this.addWatchFile(thirdPartyPath);
      const about = {
        ...parseProject(fs.readFileSync(cmakeListsPath, 'utf8')),
        components: parseThirdParty(fs.readFileSync(thirdPartyPath, 'utf8')),
      };
      return `export default ${JSON.stringify(about)};`;
    },
  };
}
