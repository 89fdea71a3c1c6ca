// Putting links on the clipboard: one row's link in any format, or several
// links one per line, each followed by an alert in the language shown then
// that says what was copied and, for temporary links, how long they open.
import type { AppState } from '../state/appState';
import type { BucketRecord } from '../state/types';
import { type Texts, textsFor } from '../texts';
import { type LinkFormat, formatLink, isLinkFormat } from './formats';
import { DEFAULT_PRESIGN_VALIDITY, type ObjectLink, type Presign, objectLink } from './objectLink';

/** An uploaded object: its key, its bucket when known, and the address it was recorded with. */
export interface LinkSource {
  key: string;
  bucket?: BucketRecord;
  recordedUrl: string;
}

export interface LinkDeps {
  state: AppState;
  presign: Presign;
  writeText: (text: string) => Promise<void>;
}

/** The link settings in force; stored records from before they existed read as the defaults. */
export function linkSettings(state: AppState) {
  const settings = state.appSetting.peek();
  return {
    format: isLinkFormat(settings.linkFormat) ? settings.linkFormat : 'url',
    template: typeof settings.linkTemplate === 'string' ? settings.linkTemplate : '{url}',
    validity: typeof settings.presignValidity === 'number' ? settings.presignValidity : DEFAULT_PRESIGN_VALIDITY,
  } satisfies { format: LinkFormat; template: string; validity: number };
}

/** Without a known bucket the link is the address the item was recorded with. */
export function linkOf(source: LinkSource, presign: Presign, validity: number): Promise<ObjectLink> {
  if (!source.bucket) return Promise.resolve({ url: source.recordedUrl });
  return objectLink(source.bucket, source.key, presign, validity);
}

/** "7 days": one of the offered validities in words. */
export function durationText(seconds: number, texts: Texts): string {
  const { durations } = texts.links;
  if (seconds === 3600) return durations.hour;
  if (seconds === 86_400) return durations.day;
  if (seconds === 604_800) return durations.week;
  return `${seconds} s`;
}

/** "valid for 7 days", or the empty string for a link that does not expire. */
export function validityText(expiresIn: number | undefined, texts: Texts): string {
  return expiresIn === undefined ? '' : texts.links.validFor.replace('{duration}', durationText(expiresIn, texts));
}

const withValidity = (alert: string, expiresIn: number | undefined, texts: Texts) => {
  const validity = validityText(expiresIn, texts);
  return validity === '' ? alert : `${alert} · ${validity}`;
};

const textsNow = (state: AppState) => textsFor(state.appSetting.peek().locale);

/** Copies one object's link in `format` (the chosen one when not given). */
export async function copyLink(source: LinkSource, deps: LinkDeps, format?: LinkFormat): Promise<boolean> {
  const settings = linkSettings(deps.state);
  try {
    const link = await linkOf(source, deps.presign, settings.validity);
    await deps.writeText(formatLink(format ?? settings.format, link.url, source.key, settings.template));
    const texts = textsNow(deps.state);
    deps.state.showAlert(withValidity(texts.fileUploader.uploadStatus.copySuccess, link.expiresIn, texts));
    return true;
  } catch (err) {
    console.error('skiff: the link was not copied', err);
    deps.state.showAlert(textsNow(deps.state).fileUploader.uploadStatus.copyFailed);
    return false;
  }
}

/**
 * Copies the links of several objects, one per line in the order given, in the
 * chosen format. A link that cannot be made is left out and logged. Answers
 * how many links went to the clipboard.
 */
export async function copyLinks(sources: readonly LinkSource[], deps: LinkDeps): Promise<number> {
  if (sources.length === 0) return 0;
  const settings = linkSettings(deps.state);
  const made = await Promise.all(
    sources.map((source) =>
      linkOf(source, deps.presign, settings.validity).then(
        (link) => ({ source, link }),
        (err: unknown) => {
          console.error(`skiff: no link for ${source.key}`, err);
          return null;
        },
      ),
    ),
  );
  const links = made.filter((entry) => entry !== null);
  try {
    if (links.length === 0) throw new Error('no link could be made');
    const text = links.map(({ source, link }) => formatLink(settings.format, link.url, source.key, settings.template));
    await deps.writeText(text.join('\n'));
  } catch (err) {
    console.error('skiff: the links were not copied', err);
    deps.state.showAlert(textsNow(deps.state).fileUploader.uploadStatus.copyFailed);
    return 0;
  }
  const texts = textsNow(deps.state);
  const counted = (links.length === 1 ? texts.links.copiedOne : texts.links.copiedMany).replace('{count}', String(links.length));
  const expiring = links.find(({ link }) => link.expiresIn !== undefined)?.link.expiresIn;
  deps.state.showAlert(withValidity(counted, expiring, texts));
  return links.length;
}
