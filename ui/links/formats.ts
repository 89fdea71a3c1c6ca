// The text a link is copied as: the bare URL, or a snippet for Markdown, HTML,
// BBCode or the user's own template. Images (by the key's extension) are
// embedded, anything else is linked under its name.
import { type LinkFormat, isLinkFormat, LINK_FORMATS } from '../state/linkFormats';
import { IMAGE_EXTENSIONS } from './imageExtensions';

export { type LinkFormat, isLinkFormat, LINK_FORMATS };

/** The last segment of the key. */
export function keyName(key: string): string {
  return key.slice(key.lastIndexOf('/') + 1);
}

/** The name's extension without the dot, as typed; none for a name that only starts with a dot. */
export function keyExtension(key: string): string {
  const name = keyName(key);
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(dot + 1) : '';
}

export function isImageKey(key: string): boolean {
  return IMAGE_EXTENSIONS.has(keyExtension(key).toLowerCase());
}

const escapeMarkdown = (text: string) => text.replace(/[\\[\]]/g, '\\$&');

const HTML_ENTITIES: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' };
const escapeHtml = (text: string) => text.replace(/[&<>"]/g, (c) => HTML_ENTITIES[c]);

/** Fills {url}, {key}, {name} and {ext} in one pass, so text they bring in is never read as a placeholder. */
export function fillTemplate(template: string, url: string, key: string): string {
  const values: Record<string, string> = { url, key, name: keyName(key), ext: keyExtension(key) };
  return template.replace(/\{(url|key|name|ext)\}/g, (_, field: string) => values[field]);
}

/** The link of the object with key `key` written in `format`; `template` is used for "custom". */
export function formatLink(format: LinkFormat, url: string, key: string, template: string): string {
  const image = isImageKey(key);
  const name = keyName(key);
  switch (format) {
    case 'markdown':
      return `${image ? '!' : ''}[${escapeMarkdown(name)}](${url})`;
    case 'html':
      return image
        ? `<img src="${escapeHtml(url)}" alt="${escapeHtml(name)}">`
        : `<a href="${escapeHtml(url)}">${escapeHtml(name)}</a>`;
    case 'bbcode':
      return image ? `[img]${url}[/img]` : `[url=${url}]${name}[/url]`;
    case 'custom':
      return fillTemplate(template, url, key);
    default:
      return url;
  }
}
