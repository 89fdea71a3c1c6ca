// The rows of uploads a restart cut off: what is known of each, and the
// choices it leaves (Resume, or Start over once the file has changed; Discard).
import type { Texts } from '../texts';
import { currentTexts, engineText } from '../texts';
import { formatMB, localTime } from './format';
import { type Interrupted, type InterruptedRow, bytesHeld } from './interrupted';

function problemText(problem: NonNullable<InterruptedRow['problem']>, t: Texts['transfer']['interrupted']): string {
  if (problem.kind === 'fileChanged') return t.fileChanged;
  return `${problem.kind === 'resume' ? t.resumeFailed : t.discardFailed}${engineText(currentTexts(), problem.message)}`;
}

export function InterruptedRows({ interrupted }: { interrupted: Interrupted }) {
  const t = currentTexts().transfer.interrupted;
  return (
    <ul class="transfer-rows transfer-interrupted-rows">
      {interrupted.rows.value.map(({ record, bucket, problem, busy }) => {
        const fileChanged = problem?.kind === 'fileChanged';
        return (
          <li class="transfer-row" key={record.fileId} data-file-id={record.fileId} data-kind="interrupted">
            <div class="transfer-row-main">
              <div class="transfer-row-title" title={record.key}>
                {record.key}
              </div>
              <div class="transfer-status">
                <span class="transfer-status-text">{t.label}</span>
                {` · ${formatMB(bytesHeld(record))}MB / ${formatMB(record.size)}MB · `}
                <span class="transfer-time">{localTime(record.timestamp)}</span>
              </div>
              {!bucket && <div class="transfer-interrupted-note">{t.bucketGone}</div>}
              {problem && <div class="transfer-interrupted-problem">{problemText(problem, t)}</div>}
            </div>
            <div class="transfer-interrupted-actions">
              {bucket && !fileChanged && (
                <button type="button" class="button transfer-resume" disabled={busy} onClick={() => void interrupted.resume(record.fileId)}>
                  {t.resume}
                </button>
              )}
              {bucket && fileChanged && (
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
