// The pages' folders in layers, bottom first: a folder imports only folders of
// layers below its own, and of its own layer only those listed under `alongside`.
// The program's composition root (app/) is the one folder above the screens.
const LAYERS = [
  ['bridge'],
  ['state'],
  ['texts'],
  ['links'],
  ['frame'],
  // Rules every screen needs.
  ['keys', 'pictures', 'buckets', 'queue'],
  // What runs without a screen: tray and shortcuts, capture, downloads, the upload server, watched folders.
  ['capture', 'downloads', 'quick', 'server', 'watch'],
  // The screens, which never import each other.
  ['upload', 'transfer', 'browse', 'settings'],
  ['app'],
];

const alongside = {
  queue: ['keys', 'pictures'],
  quick: ['capture'],
  server: ['quick'],
  watch: ['quick'],
};

const folderPath = (folder) => `^${folder}/`;
const either = (folders) => `^(${folders.join('|')})/`;

const layerRules = LAYERS.flatMap((layer, index) =>
  layer.map((folder) => {
    const above = LAYERS.slice(index + 1).flat();
    const besides = layer.filter((other) => other !== folder && !(alongside[folder] ?? []).includes(other));
    const forbidden = [...above, ...besides];
    return {
      name: `${folder}-imports-down`,
      comment: `${folder}/ imports only what lies below it: not ${forbidden.join(', ')}`,
      severity: 'error',
      from: { path: folderPath(folder) },
      to: { path: either(forbidden) },
    };
  }).filter((rule) => !rule.to.path.includes('()')),
);

const known = LAYERS.flat();

module.exports = {
  forbidden: [
    {
      name: 'no-circular',
      comment: 'No module reaches itself through its imports',
      severity: 'error',
      from: {},
      to: { circular: true },
    },
    {
      name: 'known-folders',
      comment: 'Every folder of pages code has its place in the layers above',
      severity: 'error',
      from: { path: '^[^/]+/', pathNot: [either(known), '^(node_modules|about|testing)/', '\\.test\\.tsx?$'] },
      to: {},
    },
    ...layerRules,
  ],
  options: {
    doNotFollow: { path: 'node_modules' },
    exclude: { path: ['\\.test\\.tsx?$', '^testing/', '^node_modules/'] },
    // Babel reads the files (see that file); @swc/core is installed only so
    // that .ts and .tsx count as files the rule can read.
    babelConfig: { fileName: '.dependency-cruiser.babel.cjs' },
    tsPreCompilationDeps: true,
    tsConfig: { fileName: 'tsconfig.json' },
    enhancedResolveOptions: { extensions: ['.ts', '.tsx', '.js', '.json'] },
  },
};
