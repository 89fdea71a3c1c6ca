// Extensions whose media type is an image in the engine's extension table
// (engine/transfer/media_types_table.inc), lower case. A test keeps the two in step.
export const IMAGE_EXTENSIONS: ReadonlySet<string> = new Set([
  '3ds', 'apng', 'avci', 'avcs', 'avif', 'azv', 'b16', 'bmp', 'btf', 'btif', 'cgm', 'cmx', 'dds', 'dib',
  'djv', 'djvu', 'dng', 'dpx', 'drle', 'dwg', 'dxf', 'emf', 'exr', 'fbs', 'fh', 'fh4', 'fh5', 'fh7', 'fhc',
  'fits', 'fpx', 'fst', 'g3', 'gif', 'heic', 'heics', 'heif', 'heifs', 'hej2', 'ico', 'ief', 'jaii', 'jais',
  'jfif', 'jhc', 'jls', 'jng', 'jp2', 'jpe', 'jpeg', 'jpf', 'jpg', 'jpg2', 'jpgm', 'jph', 'jpm', 'jpx', 'jxl',
  'jxr', 'jxra', 'jxrs', 'jxs', 'jxsc', 'jxsi', 'jxss', 'ktx', 'ktx2', 'mdi', 'mmr', 'npx', 'pbm', 'pct',
  'pcx', 'pgm', 'pic', 'png', 'pnm', 'ppm', 'psd', 'pti', 'ras', 'rgb', 'rlc', 'sgi', 'sid', 'svg', 'svgz',
  't38', 'tap', 'tfx', 'tga', 'tif', 'tiff', 'uvg', 'uvi', 'uvvg', 'uvvi', 'vtf', 'wbmp', 'wdp', 'webp',
  'wmf', 'xbm', 'xif', 'xpm', 'xwd',
]);
