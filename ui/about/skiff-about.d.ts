// The module the skiff-about Vite plug-in writes at build time (aboutModule.ts).
declare module 'virtual:skiff-about' {
  const about: {
    version: string;
    license: string;
    components: Array<{ kind: string; name: string; license: string }>;
  };
  export default about;
}
