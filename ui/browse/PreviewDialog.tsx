// The preview of one object in the modal host: a picture decoded and made
// smaller by the shell, or the first part of a text. Only objects of the kinds
// and sizes previewKind allows are fetched.
import { useEffect, useState } from 'preact/hooks';
import type { AppState } from '../state/appState';
import type { BucketRecord } from '../state/types';
import { currentTexts } from '../texts';
import { engineText } from '../texts/engineTexts';
import type { Row } from './listing';
import { previewKind } from './paths';
import { type Download, type ThumbnailService, fetchPicture, fetchText } from './thumbnails';

/** Previews fit a large dialog; the shell scales pictures down to this edge. */
const PREVIEW_EDGE = 1024;

type Shown = { kind: 'loading' } | { kind: 'image'; url: string } | { kind: 'text'; text: string } | { kind: 'none'; message: string };

function Preview({ bucket, row, service, download }: { bucket: BucketRecord; row: Extract<Row, { kind: 'object' }>; service: ThumbnailService; download: Download }) {
  const texts = currentTexts();
  const t = texts.browse;
  const [shown, setShown] = useState<Shown>({ kind: 'loading' });
  useEffect(() => {
    let current = true;
    const kind = previewKind(row.key, row.size);
    if (kind === null) {
      setShown({ kind: 'none', message: t.previewNone });
      return;
    }
    const loaded =
      kind === 'image'
        ? fetchPicture(service, download, bucket, row, PREVIEW_EDGE).then((url): Shown => ({ kind: 'image', url }))
        : fetchText(service, download, bucket, row).then((text): Shown => ({ kind: 'text', text }));
    loaded.then(
      (next) => current && setShown(next),
      (err: unknown) => current && setShown({ kind: 'none', message: t.previewFailed + engineText(texts, String(err instanceof Error ? err.message : err)) }),
    );
    return () => {
      current = false;
    };
  }, [bucket, row]);
  return (
    <div class="browse-preview" role="dialog" aria-label={row.name}>
      <p class="browse-preview-name">{row.name}</p>
      {shown.kind === 'loading' && <p class="browse-preview-loading">{t.loading}</p>}
      {shown.kind === 'image' && <img class="browse-preview-image" src={shown.url} alt={row.name} />}
      {shown.kind === 'text' && <pre class="browse-preview-text">{shown.text}</pre>}
      {shown.kind === 'none' && <p class="browse-preview-none">{shown.message}</p>}
    </div>
  );
}

export function showPreview(state: AppState, bucket: BucketRecord, row: Extract<Row, { kind: 'object' }>, service: ThumbnailService, download: Download): void {
  state.openModal(<Preview bucket={bucket} row={row} service={service} download={download} />);
}
