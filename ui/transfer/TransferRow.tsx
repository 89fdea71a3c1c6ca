// One row of the Transfer screen: the object key, the status block, and the
// button that copies the item's link.
import { Copy } from 'lucide-preact';
import { memo } from 'preact/compat';
import { appState } from '../state/appState';
import type { UploadingStatus, UploadProgress } from '../state/types';
import { currentTexts } from '../texts';
import { clipboard } from '../upload/native';
import { copyLink } from './copy';
import { barWidth, finishedText, localTime, progressLine, rowKind } from './format';

function StatusBlock({ record }: { record: UploadProgress }) {
  const texts = currentTexts();
  const kind = rowKind(record.status);
  if (kind === 'running') {
    const status = record.status as UploadingStatus;
    return (
      <div class="transfer-status">
        <div class="transfer-bar">
          <div class="transfer-bar-fill" style={{ width: `${barWidth(status)}%` }} />
        </div>
        <div class="transfer-progress-line">{progressLine(status, texts)}</div>
      </div>
    );
  }
  return (
    <div class="transfer-status">
      <span class="transfer-status-text">{finishedText(record, kind, texts)}</span>
      {kind === 'success' ? ' ' : ' · '}
      <span class="transfer-time">{localTime(record.timestamp)}</span>
    </div>
  );
}

/** Redrawn only when its record or the language changes: a report replaces one record, not the others. */
export const TransferRow = memo(function TransferRow({ record }: { record: UploadProgress; locale: string }) {
  return (
    <li class="transfer-row" data-file-id={record.fileId} data-kind={rowKind(record.status)}>
      <div class="transfer-row-main">
        <div class="transfer-row-title" title={record.filename}>
          {record.filename}
        </div>
        <StatusBlock record={record} />
      </div>
      <button type="button" class="icon-button transfer-copy" onClick={() => void copyLink(record.url, clipboard.writeText, appState)}>
        <Copy size={16} aria-hidden="true" />
      </button>
    </li>
  );
});
