import { fileURLToPath } from 'node:url';
import preact from '@preact/preset-vite';
import { defineConfig } from 'vitest/config';
import { aboutModule } from './about/aboutModule.ts';

const page = (name: string) => fileURLToPath(new URL(`./${name}.html`, import.meta.url));
const repo = (file: string) => fileURLToPath(new URL(`../${file}`, import.meta.url));

export default defineConfig({
  plugins: [preact(), aboutModule(repo('CMakeLists.txt'), repo('resources/third_party.tsv'))],
  // Pages are served from skiff://app/, so every asset URL must be relative.
  base: './',
  build: {
    // The web view is Qt 6.4's Chromium 102: no CSS range queries or other newer syntax.
    target: 'chrome102',
    cssTarget: 'chrome102',
    // The build system passes --outDir/--emptyOutDir; dist/ is only the local default.
    outDir: 'dist',
    rolldownOptions: {
      input: {
        index: page('index'),
        setting: page('setting'),
        transfer: page('transfer'),
      },
    },
  },
  test: {
    include: ['**/*.test.{ts,tsx}'],
    exclude: ['node_modules/**', 'dist/**'],
    environment: 'node',
  },
});
