// The Transfers section of the Settings screen: how many requests one upload
// press keeps in flight, and how many of them the parts of one large file may
// take at once. Sent with every upload and resume. And whether uploads the
// network cut off are resumed by themselves.
import { appState } from '../state/appState';
import { currentTexts } from '../texts';
import { LIMIT_RANGES } from '../queue/limits';
import { NumberInput } from './NumberInput';

export function TransfersPanel() {
  const t = currentTexts().transfers;
  const { connectionsPerBatch, partsPerFile } = LIMIT_RANGES;
  return (
    <section class="panel transfers-panel" aria-labelledby="transfers-heading">
      <h2 id="transfers-heading">{t.title}</h2>
      <p class="links-hint">{t.note}</p>
      <div class="images-line">
        <label for="transfer-connections">{t.connections}</label>
        <NumberInput id="transfer-connections" field="connectionsPerBatch" {...connectionsPerBatch} label={t.connections} class="images-number" />
      </div>
      <div class="images-line">
        <label for="transfer-parts">{t.partsPerFile}</label>
        <NumberInput id="transfer-parts" field="partsPerFile" {...partsPerFile} label={t.partsPerFile} class="images-number" />
      </div>
      <label class="transfers-option">
        <input
          type="checkbox"
          id="transfer-auto-resume"
          checked={appState.appSetting.value.autoResume}
          onChange={(e) => appState.updateSettings({ autoResume: e.currentTarget.checked })}
        />
        {t.autoResume}
      </label>
    </section>
  );
}
