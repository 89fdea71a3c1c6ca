// The downloads started from the Browse screen, above the uploads on the
// Transfer screen while there are any: each file's progress or end, a way to
// stop one that runs, and one to clear the finished rows.
import { currentTexts } from '../texts';
import { engineText } from '../texts/engineTexts';
import { formatMB } from '../texts/formats';
import { invoke } from '../bridge';
import { downloads } from '../downloads/downloads';

export function DownloadRows() {
  const rows = [...downloads.rows.value.values()];
  if (rows.length === 0) return null;
  const texts = currentTexts();
  const t = texts.browse;
  return (
    <section class="download-rows" aria-label={t.downloads}>
      <div class="download-rows-head">
        <h2>{t.downloads}</h2>
        <button type="button" class="button download-clear" onClick={() => downloads.clearFinished()}>
          {t.clearDownloads}
        </button>
      </div>
      <ul class="transfer-rows">
        {rows.map((row) => (
          <li key={row.id} class="transfer-row download-row" data-kind={row.state === 'running' || row.state === 'waiting' ? 'running' : row.state} data-key={row.key}>
            <div class="transfer-row-main">
              <div class="transfer-row-title" title={row.path}>
                {row.key}
              </div>
              <div class="transfer-status">
                <span class="transfer-status-text">
                  {t.downloadStates[row.state]}
                  {row.state === 'running' && row.total > 0 && ` · ${formatMB(row.bytes)}MB / ${formatMB(row.total)}MB`}
                  {row.state === 'error' && `: ${row.refused ? t.keyRefused.replace('{key}', row.key) : engineText(texts, row.message)}`}
                </span>
              </div>
            </div>
            {row.state === 'running' && (
              <button
                type="button"
                class="button download-cancel"
                onClick={() => void invoke('r2_cancel_download', { id: row.id }).catch((err: unknown) => console.error('skiff: the download could not be stopped', err))}
              >
                {texts.transfer.actions.cancel}
              </button>
            )}
          </li>
        ))}
      </ul>
    </section>
  );
}
