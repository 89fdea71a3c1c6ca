// Covers the window while files are dragged over it. It fades in and vanishes
// at once; hidden, it takes no clicks.
import { CloudUpload } from 'lucide-preact';
import { appState } from '../state/appState';
import { currentTexts } from '../texts';

export function DragOverlay() {
  const t = currentTexts();
  const shown = appState.drag.isDragging.value;
  return (
    <div class={shown ? 'drag-overlay shown' : 'drag-overlay'} aria-hidden={!shown}>
      <CloudUpload class="drag-icon" size={64} aria-hidden="true" />
      <p class="drag-title">{t.fileDrag.dragHere}</p>
      <p class="drag-hint">{t.fileDrag.releaseToConfirm}</p>
    </div>
  );
}
