// What the preview card shows for an item, and how it gets it.
import type { UploadItem } from '../state/types';

export type PreviewForm = 'image' | 'text';

/**
 * Image items show a picture and text items their text. A file item's preview
 * is a data URL of a picture or the first lines of a text file: it takes the
 * picture form for the former and the text form otherwise.
 */
export function previewForm(item: Pick<UploadItem, 'type'>, content: string): PreviewForm {
  if (item.type === 'image') return 'image';
  if (item.type === 'text') return 'text';
  return content.startsWith('data:image/') ? 'image' : 'text';
}

/** An image source for content that may be bare Base64 (a format the intake did not recognise). */
export function imageSource(content: string): string {
  return content.startsWith('data:') ? content : `data:image/png;base64,${content}`;
}

/** The engine's preview of a file item; the content itself for text and image items. */
export function loadPreview(item: UploadItem, invoke: <T>(command: string, args?: object) => Promise<T>): Promise<string> {
  if ('filePath' in item.source) return invoke<string>('preview_file', { path: item.source.filePath });
  return Promise.resolve(item.source.fileContent ?? '');
}
