// How the dependency rule reads the pages' TypeScript: Babel strips the types
// (the TypeScript in use here is too new for the rule's own reader). The
// preset tells .ts from .tsx by the file's name. Imports of types count as
// imports for the rule, so they are kept as plain imports first.
// On entering the program, before the TypeScript plugin decides what to drop.
const keepTypeImports = () => ({
  visitor: {
    Program(path) {
      for (const { node } of path.get('body')) {
        if (!node.source || !['ImportDeclaration', 'ExportNamedDeclaration', 'ExportAllDeclaration'].includes(node.type)) continue;
        node.importKind = 'value';
        node.exportKind = 'value';
        for (const specifier of node.specifiers ?? []) {
          specifier.importKind = 'value';
          specifier.exportKind = 'value';
        }
      }
    },
  },
});

module.exports = {
  babelrc: false,
  configFile: false,
  plugins: [keepTypeImports],
  presets: [[require.resolve('@babel/preset-typescript'), { onlyRemoveTypeImports: true }]],
};
