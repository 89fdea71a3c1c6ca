// The rows of uploads a restart or the network cut off: what is known of
// each, and the choices it leaves (Resume, or Start over once the file has
// changed or the upload is gone; Discard). An upload to be discarded offers
// Discard only.
import type { Texts } from '../texts';
import { currentTexts, engineText } from '../texts';
import { formatMB } from '../texts/formats';
import { localTime } from './format';
import { type Interrupted, type InterruptedRow, bytesHeld } from './interrupted';

function problemText(problem: NonNullable<InterruptedRow['problem']>, t: Texts['transfer']['interrupted']): string {
  switch (problem.kind) {
    case 'fileChanged':
      return t.fileChanged;
    case 'gone':
      return t.gone;
    case 'kept':
      return `${t.kept}${engineText(currentTexts(), problem.message)}`;
    case 'resume':
      return `${t.resumeFailed}${engineText(currentTexts(), problem.message)}`;
    case 'discard':
      return `${t.discardFailed}${engineText(currentTexts(), problem.message)}`;
  }
}

export function InterruptedRows({ interrupted }: { interrupted: Interrupted }) {
  const t = currentTexts().transfer.interrupted;
  return (
    <ul class="transfer-rows transfer-interrupted-rows">
      {interrupted.rows.value.map(({ record, bucket, problem, busy, autoResuming }) => {
        const startOver = problem?.kind === 'fileChanged' || problem?.kind === 'gone';
        const toDiscard = record.discard === true;
        return (
          <li class="transfer-row" key={record.fileId} data-file-id={record.fileId} data-kind="interrupted">
            <div class="transfer-row-main">
              <div class="transfer-row-title" title={record.key}>
                {record.key}
              </div>
              <div class="transfer-status">
                <span class="transfer-status-text">{toDiscard ? t.toDiscard : t.label}</span>
                {` · ${formatMB(bytesHeld(record))}MB / ${formatMB(record.size)}MB · `}
                <span class="transfer-time">{localTime(record.timestamp)}</span>
              </div>
              {!bucket && <div class="transfer-interrupted-note">{t.bucketGone}</div>}
              {toDiscard && <div class="transfer-interrupted-note">{t.toDiscardNote}</div>}
              {problem && <div class="transfer-interrupted-problem">{problemText(problem, t)}</div>}
              {autoResuming && <div class="transfer-interrupted-note transfer-auto-resume">{t.autoResuming}</div>}
            </div>
            <div class="transfer-interrupted-actions">
              {bucket && !startOver && !toDiscard && (
                <button type="button" class="button transfer-resume" disabled={busy} onClick={() => void interrupted.resume(record.fileId)}>
                  {t.resume}
                </button>
              )}
              {bucket && startOver && !toDiscard && (
                <button type="button" class="button transfer-start-over" disabled={busy} onClick={() => void interrupted.startOver(record.fileId)}>
                  {t.startOver}
                </button>
              )}
              <button type="button" class="button transfer-discard" disabled={busy} onClick={() => void interrupted.discard(record.fileId)}>
                {t.discard}
              </button>
            </div>
          </li>
        );
      })}
    </ul>
  );
}
