// One row of the Transfer screen: the object key, the status block, and the
// controls that copy the item's link.
import { memo } from 'preact/compat';
import { copyLink } from '../links/copy';
import type { LinkFormat } from '../links/formats';
import { linkDeps } from '../links/native';
import type { BucketRecord, UploadingStatus, UploadProgress } from '../state/types';
import { currentTexts } from '../texts';
import { CopyButton } from './CopyButton';
import { barWidth, finishedText, localTime, progressLine, rowKind } from './format';
import { savedText } from './saved';

function StatusBlock({ record, linkNote }: { record: UploadProgress; linkNote: string }) {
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
  const saved = savedText(record, texts);
  return (
    <div class="transfer-status">
      <span class="transfer-status-text">{finishedText(record, kind, texts)}</span>
      {kind === 'success' ? ' ' : ' · '}
      <span class="transfer-time">{localTime(record.timestamp)}</span>
      {kind === 'success' && linkNote !== '' && <span class="transfer-link-note"> · {linkNote}</span>}
      {kind === 'success' && saved !== '' && <span class="transfer-saved"> · {saved}</span>}
    </div>
  );
}

interface RowProps {
  record: UploadProgress;
  locale: string;
  /** The bucket the item went to, when it is known and still registered. */
  bucket: BucketRecord | undefined;
  /** Says that the link expires, and when; empty for a public link. */
  linkNote: string;
}

/** Redrawn only when its props change: a report replaces one record, not the others. */
export const TransferRow = memo(function TransferRow({ record, bucket, linkNote }: RowProps) {
  const copy = (format?: LinkFormat) =>
    void copyLink({ key: record.filename, bucket, recordedUrl: record.url }, linkDeps, format);
  return (
    <li class="transfer-row" data-file-id={record.fileId} data-kind={rowKind(record.status)}>
      <div class="transfer-row-main">
        <div class="transfer-row-title" title={record.filename}>
          {record.filename}
        </div>
        <StatusBlock record={record} linkNote={linkNote} />
      </div>
      <CopyButton onCopy={copy} />
    </li>
  );
});
