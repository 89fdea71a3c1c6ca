// The Upload screen (route "/"): the target bucket, then the workspace: a
// warning without a bucket, the ways in while the queue is empty, the queue
// once it holds an item. Control+V (Command+V) imports the clipboard here.
import { useComputed, useSignal } from '@preact/signals';
import { useEffect } from 'preact/hooks';
import { appState } from '../state/appState';
import { db } from '../state/store';
import type { BucketRecord } from '../state/types';
import { currentTexts } from '../texts';
import { EmptyPanel } from './EmptyPanel';
import { QueuePanel } from './QueuePanel';
import { uploadServices } from './services';
import { pickBucket } from '../queue/queue';
import { isPasteShortcut } from './shortcut';
// The screen's styles, each beside what it styles, in the order of the cascade.
import './upload.css';
import './EmptyPanel.css';
import './TextDialog.css';
import './QueuePanel.css';
import './PreviewButton.css';
import './QueuePanel.keys.css';
import '../frame/confirm.css';

export function UploadPage() {
  const t = currentTexts();
  // null until the bucket list has been read.
  const buckets = useSignal<BucketRecord[] | null>(null);
  // Only whether the queue is empty: the page does not redraw on every edit of it.
  const queueEmpty = useComputed(() => appState.files.value.length === 0);

  // Read on every visit; the choice is not kept between visits.
  useEffect(() => {
    let current = true;
    db.buckets.list().then(
      (records) => {
        if (!current) return;
        buckets.value = records;
        appState.selectedBucket.value = pickBucket(records, appState.appSetting.value.defaultBucketId);
      },
      (err: unknown) => {
        console.error('skiff: the bucket list cannot be read:', err);
        if (!current) return;
        buckets.value = [];
        appState.selectedBucket.value = null;
      },
    );
    return () => {
      current = false;
    };
  }, []);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!isPasteShortcut(e)) return;
      e.preventDefault();
      void uploadServices().intake.importClipboard();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  // Until this visit has read the list, neither the choice nor the workspace
  // is drawn: the choice left from the last visit would show in a list
  // without its options, and could be sent to a bucket removed since.
  const list = buckets.value;
  const selected = appState.selectedBucket.value;
  let workspace;
  if (list === null) workspace = null;
  else if (!selected) workspace = <p class="no-bucket">{t.common.noBucketWarning}</p>;
  else if (queueEmpty.value) workspace = <EmptyPanel />;
  else workspace = <QueuePanel />;

  return (
    <section class="page upload-page">
      <h1>{t.common.upload}</h1>
      {list === null ? null : list.length === 0 ? (
        <div class="bucket-warning" role="alert">
          {t.common.noBucketWarning}
        </div>
      ) : (
        <div class="bucket-selector">
          <label for="upload-bucket">{t.uploadTargetSelector.title}</label>
          <select
            id="upload-bucket"
            class="field"
            value={selected?.value.id === undefined ? '' : String(selected.value.id)}
            onChange={(e) => {
              const record = list.find((r) => String(r.id) === e.currentTarget.value);
              if (record) appState.selectedBucket.value = { value: record, label: record.bucketName };
            }}
          >
            {!selected && (
              <option value="" disabled>
                {t.uploadTargetSelector.placeholder}
              </option>
            )}
            {list.map((record) => (
              <option key={record.id} value={String(record.id)}>
                {record.bucketName}
              </option>
            ))}
          </select>
        </div>
      )}
      <div class="workspace">{workspace}</div>
    </section>
  );
}
