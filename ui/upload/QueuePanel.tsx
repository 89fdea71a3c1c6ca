// The queue: a toolbar with the ways in, the global path, Clear and Upload, and one row
// per item. Only the rows in view are drawn, so a queue of many thousands of
// files scrolls and edits without delay. Rows move by their handle, with the
// pointer or the keyboard (Enter or Space picks a row up, the arrows move it,
// Enter or Space puts it down, Escape puts it back).
import {
  type Announcements,
  DndContext,
  type DragEndEvent,
  type DragStartEvent,
  KeyboardSensor,
  PointerSensor,
  closestCenter,
  useSensor,
  useSensors,
} from '@dnd-kit/core';
import { SortableContext, sortableKeyboardCoordinates, useSortable, verticalListSortingStrategy } from '@dnd-kit/sortable';
import { CSS } from '@dnd-kit/utilities';
import { computed, signal, useComputed, useSignal } from '@preact/signals';
import { CircleAlert, GripVertical, TriangleAlert, X } from 'lucide-preact';
import { memo } from 'preact/compat';
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { appState } from '../state/appState';
import type { UploadItem } from '../state/types';
import { currentTexts } from '../texts';
import { confirm } from '../frame/confirm';
import { IntakeButtons } from './IntakeButtons';
import { uploadServices } from './services';
import { PreviewButton } from './PreviewButton';
import { type KeyProblem, REFUSED, checkKeys } from '../keys/keyChecks';
import { applyGlobalPath, keysAllowUpload, moveItem, refusedKeysText, submitUpload, updateItem } from '../queue/queue';

/** Height of one row in pixels; every row has it, which lets the list draw only what is in view. */
export const ROW_HEIGHT = 44;
const OVERSCAN = 8;
// Ease-out cubic, 200 ms: how the other rows slide to their new places.
const SLIDE = { duration: 200, easing: 'cubic-bezier(0.33, 1, 0.68, 1)' };

// The queue's key problems, worked out again on every change of the queue.
const keyReport = computed(() => checkKeys(appState.files.value));
// The global path as the toolbar shows it, so each row can tell whether it applies there.
const shownGlobalPath = signal('');

export function QueuePanel() {
  const t = currentTexts().fileUploader.upload;
  // Both start empty whenever the panel is newly shown.
  const globalPath = useSignal('');
  const previous = useRef('');
  const busy = useSignal(false);
  // Upload is marked, and says why, while some key cannot be sent.
  const refusedRows = refusedKeysText(keyReport.value, currentTexts());

  useEffect(() => () => void (shownGlobalPath.value = ''), []);
  const onGlobalPath = (next: string) => {
    globalPath.value = next;
    shownGlobalPath.value = next;
    const files = appState.files.value;
    const moved = applyGlobalPath(files, previous.current, next);
    if (moved !== files) appState.files.value = moved as UploadItem[];
    previous.current = next;
  };

  const upload = async () => {
    if (!appState.selectedBucket.value || busy.value) return;
    const allowed = await keysAllowUpload(keyReport.value, {
      state: appState,
      texts: currentTexts(),
      ask: (question) => confirm(appState, question),
    });
    if (!allowed || busy.value) return;
    busy.value = true;
    try {
      await submitUpload(uploadServices().submitDeps());
    } finally {
      busy.value = false;
    }
  };

  return (
    <div class="queue-panel">
      <div class="queue-toolbar">
        <IntakeButtons compact />
        <input
          type="text"
          class="field global-path"
          value={globalPath.value}
          placeholder={t.globalPath}
          aria-label={t.globalPath}
          onInput={(e) => onGlobalPath(e.currentTarget.value)}
        />
        <span class="toolbar-space" />
        <button type="button" class="button" onClick={() => (appState.files.value = [])}>
          {t.clear}
        </button>
        <button
          type="button"
          class={refusedRows ? 'button primary upload-blocked' : 'button primary'}
          disabled={busy.value}
          title={refusedRows || undefined}
          onClick={() => void upload()}
        >
          {busy.value ? t.uploading : t.upload}
        </button>
      </div>
      <QueueList />
    </div>
  );
}

function nameOf(files: readonly UploadItem[], id: unknown): string {
  return files.find((item) => item.id === id)?.remoteFilename ?? '';
}

const QueueList = memo(function QueueList() {
  // The list hangs on the order of ids only: an edit of a name or a prefix,
  // or the global path moving thousands of prefixes, redraws just the rows in
  // view, not the list and its sorting machinery.
  const lastIds = useRef<string[]>([]);
  const idsSignal = useComputed(() => {
    const files = appState.files.value;
    const prev = lastIds.current;
    if (files.length === prev.length && files.every((item, i) => item.id === prev[i])) return prev;
    return (lastIds.current = files.map((item) => item.id));
  });
  const ids = idsSignal.value;
  const scroller = useRef<HTMLDivElement>(null);
  const [scrollTop, setScrollTop] = useState(0);
  const [viewHeight, setViewHeight] = useState(600);
  const [activeId, setActiveId] = useState<string | null>(null);

  useEffect(() => {
    const el = scroller.current;
    if (!el) return;
    const observer = new ResizeObserver(() => setViewHeight(el.clientHeight));
    observer.observe(el);
    setViewHeight(el.clientHeight);
    return () => observer.disconnect();
  }, []);

  const sensors = useSensors(
    useSensor(PointerSensor, { activationConstraint: { distance: 4 } }),
    useSensor(KeyboardSensor, { coordinateGetter: sortableKeyboardCoordinates }),
  );

  const announcements: Announcements = useMemo(() => ({
    onDragStart: ({ active }) => `Picked up ${nameOf(appState.files.value, active.id)}.`,
    onDragOver: ({ active, over }) =>
      over ? `${nameOf(appState.files.value, active.id)} is at position ${ids.indexOf(String(over.id)) + 1} of ${ids.length}.` : undefined,
    onDragEnd: ({ active, over }) =>
      over ? `${nameOf(appState.files.value, active.id)} dropped at position ${ids.indexOf(String(over.id)) + 1} of ${ids.length}.` : undefined,
    onDragCancel: ({ active }) => `Moving ${nameOf(appState.files.value, active.id)} was cancelled.`,
  }), [ids]);

  const onDragEnd = ({ active, over }: DragEndEvent) => {
    setActiveId(null);
    if (!over || active.id === over.id) return;
    const current = appState.files.value;
    const from = current.findIndex((item) => item.id === active.id);
    const to = current.findIndex((item) => item.id === over.id);
    if (from >= 0 && to >= 0) appState.files.value = moveItem(current, from, to);
  };

  // The rows in view and a few around them; the row being moved is always drawn.
  const first = Math.max(0, Math.floor(scrollTop / ROW_HEIGHT) - OVERSCAN);
  const last = Math.min(ids.length, Math.ceil((scrollTop + viewHeight) / ROW_HEIGHT) + OVERSCAN);
  const shown: number[] = [];
  for (let i = first; i < last; i++) shown.push(i);
  const activeIndex = activeId === null ? -1 : ids.indexOf(activeId);
  if (activeIndex >= 0 && (activeIndex < first || activeIndex >= last)) shown.push(activeIndex);

  return (
    <DndContext
      sensors={sensors}
      collisionDetection={closestCenter}
      accessibility={{ announcements }}
      onDragStart={({ active }: DragStartEvent) => setActiveId(String(active.id))}
      onDragEnd={onDragEnd}
      onDragCancel={() => setActiveId(null)}
    >
      <SortableContext items={ids} strategy={verticalListSortingStrategy}>
        <div class="queue-scroll" ref={scroller} onScroll={(e) => setScrollTop(e.currentTarget.scrollTop)}>
          <ul class="queue-list" style={{ height: `${ids.length * ROW_HEIGHT}px` }}>
            {shown.map((index) => (
              <QueueRow key={ids[index]} id={ids[index]} index={index} />
            ))}
          </ul>
        </div>
      </SortableContext>
    </DndContext>
  );
});

/** A mark beside the name saying what is wrong with the row's key; nothing when all is well. */
function KeyFlag({ problems }: { problems: readonly KeyProblem[] }) {
  if (problems.length === 0) return null;
  const t = currentTexts().keyChecks;
  const text = problems.map((p) => t[p]).join('\n');
  const refused = problems.some((p) => REFUSED.has(p));
  const Icon = refused ? CircleAlert : TriangleAlert;
  return (
    <span class={refused ? 'key-flag refused' : 'key-flag'} role="img" aria-label={text} title={text}>
      <Icon size={16} aria-hidden="true" />
    </span>
  );
}

const QueueRow = memo(function QueueRow({ id, index }: { id: string; index: number }) {
  const t = currentTexts().fileUploader.upload;
  const files = appState.files.value;
  const item = files[index]?.id === id ? files[index] : files.find((f) => f.id === id);
  const { attributes, listeners, setNodeRef, setActivatorNodeRef, transform, transition, isDragging } = useSortable({
    id,
    transition: SLIDE,
  });
  // A <button> already has the button role.
  const { role: _role, ...handleAttributes } = attributes;
  const edit = (patch: Partial<UploadItem>) => {
    // The row's place may have changed since it was drawn; find it by id.
    const now = appState.files.value;
    const at = now[index]?.id === id ? index : now.findIndex((f) => f.id === id);
    if (at >= 0) appState.files.value = updateItem(now, at, patch);
  };
  // Gone between the change of the queue and the redraw of the list.
  if (!item) return null;
  const problems = keyReport.value.byId.get(id) ?? [];
  const ownPath = item.remoteFilenamePrefix !== shownGlobalPath.value;
  const classes = ['queue-row'];
  if (isDragging) classes.push('dragging');
  if (problems.some((p) => REFUSED.has(p))) classes.push('key-refused');
  else if (problems.includes('duplicate')) classes.push('key-duplicate');
  else if (problems.length > 0) classes.push('key-warning');
  return (
    <li
      ref={setNodeRef}
      class={classes.join(' ')}
      data-id={item.id}
      style={{ top: `${index * ROW_HEIGHT}px`, transform: CSS.Translate.toString(transform), transition }}
    >
      <button
        type="button"
        class="icon-button drag-handle"
        ref={setActivatorNodeRef}
        {...handleAttributes}
        {...listeners}
        aria-label={item.remoteFilename}
        title={currentTexts().common.reorder}
      >
        <GripVertical size={16} aria-hidden="true" />
      </button>
      <input
        type="text"
        class={ownPath ? 'field prefix-field own-path' : 'field prefix-field'}
        value={item.remoteFilenamePrefix}
        placeholder={t.remotePath}
        aria-label={t.remotePath}
        title={ownPath ? currentTexts().keyChecks.ownPath : undefined}
        onInput={(e) => edit({ remoteFilenamePrefix: e.currentTarget.value })}
      />
      <span class="prefix-slash">/</span>
      <input
        type="text"
        class="field name-field"
        value={item.remoteFilename}
        placeholder={t.remoteFilename}
        aria-label={t.remoteFilename}
        onInput={(e) => edit({ remoteFilename: e.currentTarget.value })}
      />
      <KeyFlag problems={problems} />
      <PreviewButton item={item} />
      <button
        type="button"
        class="icon-button remove-button"
        aria-label={currentTexts().common.delete}
        title={currentTexts().common.delete}
        onClick={() => (appState.files.value = appState.files.value.filter((f) => f.id !== id))}
      >
        <X size={16} aria-hidden="true" />
      </button>
    </li>
  );
});
