import { describe, expect, it, vi } from 'vitest';
import { defaultSettings } from '../state/appState';
import type { UploadItem } from '../state/types';
import { type AnimationAsItIs, type ImagesService, type PreparedImage, PrepareFailure, imageOptions, isPicture, prepareImages, withExtension } from './imagePrep';

const file = (id: string, path: string, remoteFilename = path.slice(path.lastIndexOf('/') + 1)): UploadItem => ({
  id,
  type: 'file',
  source: { filePath: path },
  remoteFilename,
  remoteFilenamePrefix: 'up',
});
const pasted = (id: string, type: 'image' | 'text', fileContent: string, remoteFilename: string): UploadItem => ({
  id,
  type,
  source: { fileContent },
  remoteFilename,
  remoteFilenamePrefix: '',
});

/** The shell's `images` as the pages see it: every picture gets a copy, unless told otherwise. */
function fakeImages(answers: Record<string, PreparedImage | AnimationAsItIs | null | Error> = {}) {
  let made = 0;
  const prepare = vi.fn(async (args: Parameters<ImagesService['prepare']>[0]) => {
    const from = 'path' in args ? args.path : args.content;
    const answer = answers[from];
    if (answer instanceof Error) throw answer.message;
    if (answer !== undefined) return answer;
    const extension = args.webpQuality ? 'webp' : 'jpg';
    const converted = extension === 'webp';
    return { path: `/work/${++made}.${extension}`, size: 600, originalSize: 1000, extension, mediaType: `image/${extension}`, converted };
  });
  const release = vi.fn(async (_path: string) => {});
  const preview = vi.fn(async () => 'data:image/jpeg;base64,');
  return { service: { prepare, release, preview } as ImagesService, prepare, release };
}

describe('imageOptions', () => {
  const heif = { heifAs: 'jpg' };
  const mark = { fontSize: 32, colour: '#ffffff', opacity: 60, share: 20, place: 'bottom-right', margin: 16, minSize: 400 };
  it.each([
    ['nothing on', { imageConvertHeif: false }, null],
    ['HEIF conversion alone, as by default', {}, { stripMetadata: false, ...heif }],
    ['metadata only', { imageStripMetadata: true }, { stripMetadata: true, ...heif }],
    ['scaling', { imageScaleDown: true, imageMaxWidth: 800, imageMaxHeight: 600 }, { stripMetadata: false, maxWidth: 800, maxHeight: 600, ...heif }],
    ['conversion', { imageConvertWebp: true, imageWebpQuality: 55 }, { stripMetadata: false, webpQuality: 55, ...heif }],
    ['values off their range fall back', { imageScaleDown: true, imageMaxWidth: 0, imageMaxHeight: 2.5, imageConvertWebp: true, imageWebpQuality: 101 },
      { stripMetadata: false, maxWidth: 1920, maxHeight: 1920, webpQuality: 80, ...heif }],
    ['numbers without their option are left out', { imageStripMetadata: true, imageMaxWidth: 10, imageWebpQuality: 10, imageJpegQuality: 10 },
      { stripMetadata: true, ...heif }],
    ['compression, lossless PNG', { imageCompress: true, imageJpegQuality: 70 }, { stripMetadata: false, jpegQuality: 70, pngCompression: 'lossless', ...heif }],
    ['compression, palette PNG', { imageCompress: true, imageJpegQuality: 0, imagePngMode: 'palette' },
      { stripMetadata: false, jpegQuality: 85, pngCompression: 'palette', ...heif }],
    ['HEIF as WebP', { imageHeifFormat: 'webp' }, { stripMetadata: false, heifAs: 'webp' }],
    ['a text watermark', { imageConvertHeif: false, watermarkKind: 'text', watermarkText: '© me', watermarkColour: 'red' },
      { stripMetadata: false, watermark: { text: '© me', ...mark } }],
    ['a picture watermark', { imageConvertHeif: false, watermarkKind: 'picture', watermarkPicture: '/p/logo.png', watermarkPlace: 'centre', watermarkShare: 0 },
      { stripMetadata: false, watermark: { picture: '/p/logo.png', ...mark, place: 'centre' } }],
    ['a watermark with nothing to draw', { imageConvertHeif: false, watermarkKind: 'text', watermarkText: '' }, null],
    ['a watermark switched off keeps its text', { imageConvertHeif: false, watermarkKind: 'off', watermarkText: 'kept' }, null],
  ])('%s', (_name, patch, expected) => {
    expect(imageOptions({ ...defaultSettings, ...patch } as typeof defaultSettings)).toEqual(expected);
  });
});

describe('which items are pictures', () => {
  it.each<[UploadItem, boolean]>([
    [file('1', '/p/a.jpg'), true],
    [file('2', '/p/b.JPEG'), true],
    [file('3', '/p/c.Png'), true],
    [file('4', '/p/d.webp'), true],
    // The shell looks at a GIF's frames: an animation is sent as it is, with a note.
    [file('5', '/p/e.gif'), true],
    [file('6', '/p/jpg'), false],
    [file('10', '/p/IMG_0001.HEIC'), true],
    [file('11', '/p/f.heif'), true],
    [file('12', '/p/g.avif'), true],
    [file('7', '/p/photo.jpg.txt'), false],
    [pasted('8', 'image', 'data:image/png;base64,AAAA', 'x.png'), true],
    [pasted('9', 'text', 'hello', 'note.jpg'), false],
  ])('%j: %s', (item, expected) => {
    expect(isPicture(item)).toBe(expected);
  });
});

describe('withExtension', () => {
  it.each([
    ['photo.jpg', 'photo.webp'],
    ['a.b/photo.JPG', 'a.b/photo.webp'],
    ['2026/01/shot.tar.png', '2026/01/shot.tar.webp'],
    ['noext', 'noext.webp'],
    ['dir.d/noext', 'dir.d/noext.webp'],
    ['.hidden', '.hidden.webp'],
    ['already.webp', 'already.webp'],
  ])('%s → %s', (name, expected) => {
    expect(withExtension(name, 'webp')).toBe(expected);
  });
});

describe('prepareImages', () => {
  const queue = () => [
    file('a', '/p/a.jpg'),
    file('b', '/p/report.pdf'),
    pasted('c', 'image', 'data:image/png;base64,iVBOR', 'image-1.png'),
    pasted('d', 'text', 'words', 'note.txt'),
    file('e', '/p/shot.PNG', 'renamed/shot.PNG'),
  ];

  it('sends pictures from their copies and leaves the rest alone', async () => {
    const { service, prepare } = fakeImages();
    const { items, copies } = await prepareImages(queue(), { stripMetadata: true }, service);
    expect(prepare.mock.calls.map(([args]) => args)).toEqual([
      { stripMetadata: true, path: '/p/a.jpg' },
      { stripMetadata: true, content: 'data:image/png;base64,iVBOR' },
      { stripMetadata: true, path: '/p/shot.PNG' },
    ]);
    expect(items).toEqual([
      { ...queue()[0], source: { filePath: '/work/1.jpg' } },
      queue()[1],
      // A pasted picture becomes a file item; its name and prefix stay.
      { ...queue()[2], type: 'file', source: { filePath: '/work/2.jpg' } },
      queue()[3],
      { ...queue()[4], source: { filePath: '/work/3.jpg' } },
    ]);
    expect([...copies]).toEqual([
      ['a', { path: '/work/1.jpg', savedBytes: 400 }],
      ['c', { path: '/work/2.jpg', savedBytes: 400 }],
      ['e', { path: '/work/3.jpg', savedBytes: 400 }],
    ]);
  });

  it('renames converted pictures to .webp, not those the shell let go as they were', async () => {
    const { service } = fakeImages({ '/p/a.jpg': null });
    const { items, copies } = await prepareImages(queue(), { stripMetadata: false, webpQuality: 70 }, service);
    expect(items.map((item) => item.remoteFilename)).toEqual(['a.jpg', 'report.pdf', 'image-1.webp', 'note.txt', 'renamed/shot.webp']);
    expect(items[0]).toEqual(queue()[0]);
    expect([...copies.keys()]).toEqual(['c', 'e']);
  });

  it('sends an animation from its own file or from its copy, noting the options left out of it', async () => {
    const copy = { path: '/work/1.png', size: 800, originalSize: 900, extension: 'png', mediaType: 'image/png', notApplied: ['scale' as const] };
    const { service } = fakeImages({ '/p/moving.gif': { notApplied: ['scale', 'webp'] }, '/p/moving.png': copy });
    const queued = [file('g', '/p/moving.gif'), file('p', '/p/moving.png')];
    const { items, copies } = await prepareImages(queued, { stripMetadata: true, maxWidth: 10, webpQuality: 70 }, service);
    expect(items).toEqual([queued[0], { ...queued[1], source: { filePath: '/work/1.png' } }]);
    expect([...copies]).toEqual([
      ['g', { path: null, savedBytes: 0, notApplied: ['scale', 'webp'] }],
      ['p', { path: '/work/1.png', savedBytes: 100, notApplied: ['scale'] }],
    ]);
  });

  it('renames a HEIF picture to the format it was sent as', async () => {
    const answer = { path: '/work/1.jpg', size: 500, originalSize: 900, extension: 'jpg', mediaType: 'image/jpeg', converted: true };
    const { service } = fakeImages({ '/p/IMG_0001.HEIC': answer });
    const { items } = await prepareImages([file('h', '/p/IMG_0001.HEIC', 'trip/IMG_0001.HEIC')], { stripMetadata: false, heifAs: 'jpg' }, service);
    expect(items[0]).toMatchObject({ remoteFilename: 'trip/IMG_0001.jpg', source: { filePath: '/work/1.jpg' } });
  });

  it('leaves out a picture that fails, naming it, while the others keep their copies and their order', async () => {
    const { service, release } = fakeImages({ '/p/a.jpg': new Error('no such file: /p/a.jpg') });
    const { items, copies, failed } = await prepareImages(queue(), { stripMetadata: true }, service);
    expect(items.map((item) => item.id)).toEqual(['b', 'c', 'd', 'e']);
    expect(failed.map(({ item, failure }) => [item.id, failure.itemName, failure.reason])).toEqual([['a', 'a.jpg', 'no such file: /p/a.jpg']]);
    expect([...copies.keys()]).toEqual(['c', 'e']);
    expect(release).not.toHaveBeenCalled();
  });

  it.each([
    ['a refusal for the size', '{"message":"too large","tooLarge":{"width":15000,"height":15000}}', 'too large', { width: 15000, height: 15000 }],
    ['a plain text', 'the picture cannot be read', 'the picture cannot be read', undefined],
    ['braces without a size', '{"message":"odd"}', '{"message":"odd"}', undefined],
    ['braces that are no JSON', '{broken', '{broken', undefined],
  ])('tells %s from other failures', async (_, rejection, reason, tooLarge) => {
    const { service } = fakeImages({ '/p/shot.PNG': new Error(rejection) });
    const { failed } = await prepareImages(queue(), { stripMetadata: true }, service);
    const [{ failure }] = failed;
    expect(failure).toBeInstanceOf(PrepareFailure);
    expect(failure).toMatchObject({ itemName: 'renamed/shot.PNG', reason, tooLarge });
  });
});
