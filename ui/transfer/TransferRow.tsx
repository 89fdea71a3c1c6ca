// One row of the Transfer screen: the object key, the status block, and its
// controls: cancel a running item; copy, open or delete a finished one's object;
// retry a failed or cancelled one; remove a finished row from the history.
import { ExternalLink, ListX, RotateCcw, Trash2, X } from 'lucide-preact';
import { memo } from 'preact/compat';
import { useEffect } from 'preact/hooks';
import { invoke } from '../bridge';
import { confirm } from '../frame/confirm';
import { copyLink } from '../links/copy';
import { StaticIcon } from '../frame/StaticIcon';
import type { LinkFormat } from '../links/formats';
import { linkDeps } from '../links/native';
import type { BucketRecord, UploadingStatus, UploadProgress } from '../state/types';
import { currentTexts } from '../texts';
import { appState } from '../state/appState';
import { db } from '../state/store';
import { sentUploads } from '../frame/sent';
import { explainCheck } from '../buckets/explain';
import { cancelItems, deleteFromBucket, openLink, removeFromHistory } from './actions';
import { type BucketChecks, needsExplaining } from '../buckets/bucketChecks';
import { retryOffer } from '../frame/keptSource';
import { transferLimits } from '../queue/limits';
import { retryItem } from './retry';
import { CopyButton } from './CopyButton';
import { barWidth, errorMessage, finishedText, localTime, progressLine, rowKind } from './format';
import { animationText, savedText } from './saved';

/** A vague failure explained from one check of the row's bucket. */
function Explanation({ bucket, checks }: { bucket: BucketRecord; checks: BucketChecks }) {
  useEffect(() => checks.ask(bucket), [bucket, checks]);
  const answer = checks.answerOf(bucket);
  const text = answer ? explainCheck(answer, currentTexts()) : '';
  return text === '' ? null : <div class="transfer-explanation">{text}</div>;
}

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
  const animation = animationText(record, texts);
  return (
    <div class="transfer-status">
      {/* The engine's own words stay at hand under the pointer. */}
      <span class="transfer-status-text" title={kind === 'error' ? errorMessage(record) : undefined}>
        {record.deleted ? texts.transfer.actions.deleted : finishedText(record, kind, texts)}
      </span>
      {kind === 'success' ? ' ' : ' · '}
      <span class="transfer-time">{localTime(record.timestamp)}</span>
      {kind === 'success' && !record.deleted && linkNote !== '' && <span class="transfer-link-note"> · {linkNote}</span>}
      {kind === 'success' && !record.deleted && saved !== '' && <span class="transfer-saved"> · {saved}</span>}
      {kind === 'success' && !record.deleted && animation !== '' && <span class="transfer-animation"> · {animation}</span>}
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
  /** A stored record of the list changed. */
  onChanged: () => void;
  /** Where vague failures get their explanation. */
  checks: BucketChecks;
}

function IconAction({ label, name, onClick, children }: { label: string; name: string; onClick: () => void; children: preact.ComponentChildren }) {
  return (
    <button type="button" class={`icon-button transfer-${name}`} aria-label={label} title={label} onClick={onClick}>
      {children}
    </button>
  );
}

/** Redrawn only when its props change: a report replaces one record, not the others. */
export const TransferRow = memo(function TransferRow({ record, bucket, linkNote, onChanged, checks }: RowProps) {
  const t = currentTexts().transfer.actions;
  const kind = rowKind(record.status);
  const offer = retryOffer(record, kind, bucket, sentUploads);
  const retry = () => {
    if (bucket) void retryItem(record, bucket, { state: appState, invoke, history: db.history, sent: sentUploads, texts: currentTexts, limits: () => transferLimits(appState.appSetting.value) });
  };
  const forget = async () => {
    if (await removeFromHistory(record, { state: appState, history: db.history, texts: currentTexts })) onChanged();
  };
  const copy = (format?: LinkFormat) =>
    void copyLink({ key: record.filename, bucket, recordedUrl: record.url }, linkDeps, format);
  const open = () => void openLink(record, bucket, { ...linkDeps, open: (url) => window.open(url, '_blank'), texts: currentTexts });
  const remove = async () => {
    if (!bucket) return;
    const deps = { state: appState, invoke, history: db.history, ask: (q: Parameters<typeof confirm>[1]) => confirm(appState, q), texts: currentTexts };
    if (await deleteFromBucket(record, bucket, deps)) onChanged();
  };
  return (
    <li class="transfer-row" data-file-id={record.fileId} data-kind={kind} data-deleted={record.deleted || undefined}>
      <div class="transfer-row-main">
        <div class="transfer-row-title" title={record.filename}>
          {record.filename}
        </div>
        <StatusBlock record={record} linkNote={linkNote} />
        {bucket && needsExplaining(record) && <Explanation bucket={bucket} checks={checks} />}
        {offer === 'notAfterRestart' && <div class="transfer-retry-note">{t.notAfterRestart}</div>}
      </div>
      {kind === 'running' && (
        <IconAction label={t.cancel} name="cancel" onClick={() => void cancelItems([record.fileId], invoke)}>
          <StaticIcon icon={X} />
        </IconAction>
      )}
      {kind === 'success' && !record.deleted && (
        <IconAction label={t.open} name="open" onClick={open}>
          <StaticIcon icon={ExternalLink} />
        </IconAction>
      )}
      {kind === 'success' && !record.deleted && bucket && (
        <IconAction label={t.delete} name="delete" onClick={() => void remove()}>
          <StaticIcon icon={Trash2} />
        </IconAction>
      )}
      {offer === 'retry' && (
        <IconAction label={t.retry} name="retry" onClick={retry}>
          <StaticIcon icon={RotateCcw} />
        </IconAction>
      )}
      {kind !== 'running' && (
        <IconAction label={t.remove} name="remove" onClick={() => void forget()}>
          <StaticIcon icon={ListX} />
        </IconAction>
      )}
      {!record.deleted && <CopyButton onCopy={copy} />}
    </li>
  );
});
