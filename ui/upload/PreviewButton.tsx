// The eye button of a queue row and its pop-up card: opens 100 ms after the
// pointer rests on the button or it takes focus, stays while the pointer is on
// the button or the card, closes 100 ms after it left both. Escape and a click
// elsewhere close it at once. Every opening loads the preview anew.
import { Eye } from 'lucide-preact';
import { createPortal } from 'preact/compat';
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { invoke } from '../bridge';
import { appState } from '../state/appState';
import type { UploadItem } from '../state/types';
import { currentTexts } from '../texts';
import { hoverIntent } from './hover';
import { imageSource, loadPreview, previewForm } from './preview';

const MARGIN_PX = 8;

interface Loaded {
  loading: boolean;
  content: string | null;
  error: string | null;
}

const closed: Loaded = { loading: false, content: null, error: null };

export function PreviewButton({ item }: { item: UploadItem }) {
  const t = currentTexts().fileUploader.preview;
  const [open, setOpen] = useState(false);
  const [loaded, setLoaded] = useState<Loaded>(closed);
  const [place, setPlace] = useState<{ left: number; top: number } | null>(null);
  const button = useRef<HTMLButtonElement>(null);
  const card = useRef<HTMLDivElement>(null);
  const itemRef = useRef(item);
  itemRef.current = item;
  const openRef = useRef(open);
  openRef.current = open;
  const [intent] = useState(() =>
    hoverIntent(
      () => openRef.current,
      (next) => {
        openRef.current = next;
        setOpen(next);
      },
    ),
  );
  const closeNow = intent.closeNow;
  useEffect(() => () => intent.dispose(), []);

  // Loading, on each opening; an answer that comes after the card closed is dropped.
  useEffect(() => {
    if (!open) {
      setLoaded(closed);
      setPlace(null);
      return;
    }
    let current = true;
    setLoaded({ loading: true, content: null, error: null });
    loadPreview(itemRef.current, invoke).then(
      (content) => current && setLoaded({ loading: false, content, error: null }),
      (err: unknown) => {
        if (!current) return;
        console.error('skiff: preview failed:', err);
        const text = currentTexts().fileUploader.preview.previewFailed;
        setLoaded({ loading: false, content: null, error: text });
        appState.showAlert(text);
      },
    );
    const onKey = (e: KeyboardEvent) => e.key === 'Escape' && closeNow();
    const onPress = (e: PointerEvent) => {
      const target = e.target as Node;
      if (!card.current?.contains(target) && !button.current?.contains(target)) closeNow();
    };
    document.addEventListener('keydown', onKey);
    document.addEventListener('pointerdown', onPress, true);
    return () => {
      current = false;
      document.removeEventListener('keydown', onKey);
      document.removeEventListener('pointerdown', onPress, true);
    };
  }, [open]);

  // Above the button, centred on it, kept inside the window; placed again as the content grows.
  useLayoutEffect(() => {
    if (!open || !button.current || !card.current) return;
    const anchor = button.current.getBoundingClientRect();
    const box = card.current.getBoundingClientRect();
    const maxLeft = window.innerWidth - box.width - MARGIN_PX;
    const left = Math.max(MARGIN_PX, Math.min(anchor.left + anchor.width / 2 - box.width / 2, maxLeft));
    const above = anchor.top - box.height - MARGIN_PX;
    const top = above >= MARGIN_PX ? above : Math.min(anchor.bottom + MARGIN_PX, window.innerHeight - box.height - MARGIN_PX);
    if (!place || Math.abs(place.left - left) > 0.5 || Math.abs(place.top - top) > 0.5) setPlace({ left, top });
  });

  const content = loaded.content ?? '';
  let preview = null;
  if (loaded.loading) preview = <div class="preview-spinner" role="status" aria-label="Loading" />;
  else if (loaded.error !== null) preview = <p class="preview-error">{loaded.error}</p>;
  else if (content !== '')
    preview =
      previewForm(item, content) === 'image' ? (
        <img class="preview-image" src={imageSource(content)} alt={t.filePreview} />
      ) : (
        <pre class="preview-text">{content}</pre>
      );

  return (
    <>
      <button
        type="button"
        class="icon-button preview-button"
        ref={button}
        aria-label={t.filePreview}
        aria-expanded={open}
        onPointerEnter={intent.enter}
        onPointerLeave={intent.leave}
        onFocus={intent.enter}
        onBlur={intent.leave}
      >
        <Eye size={16} aria-hidden="true" />
      </button>
      {open &&
        createPortal(
          <div
            class="preview-card"
            ref={card}
            role="tooltip"
            style={place ? { left: `${place.left}px`, top: `${place.top}px` } : { left: 0, top: 0, visibility: 'hidden' }}
            onPointerEnter={intent.enter}
            onPointerLeave={intent.leave}
          >
            <div class="preview-area">{preview}</div>
            <div class="preview-line">
              <span class="preview-label">{t.filename}</span>
              <span class="preview-value">{item.remoteFilename}</span>
            </div>
            <div class="preview-line">
              <span class="preview-label">{t.remotePath}</span>
              <code class="preview-chip">{`${item.remoteFilenamePrefix}/${item.remoteFilename}`}</code>
            </div>
          </div>,
          document.body,
        )}
    </>
  );
}
