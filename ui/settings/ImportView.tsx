// Add Bucket's Import… view: the buckets rclone's and the AWS CLI's settings
// on this computer offer (read only now, when asked), each picked with a
// checkbox and given a bucket name where the settings name none; those that
// cannot be imported are listed with the reason. Imported records are stored
// like any other, the secret sealed by the store.
import { useEffect, useState } from 'preact/hooks';
import type { Bridge } from '../bridge/bridge';
import { appState } from '../state/appState';
import { samePlace } from '../state/provider';
import { db } from '../state/store';
import { currentTexts } from '../texts';
import { objectBridge } from '../bridge/shellObjects';
import type { BucketsSection } from './buckets';
import { type ConfigFiles, type ImportCandidate, type ImportList, importList, refusalText } from './importConfig';
import { DIALOG_TITLE_ID } from '../frame/ModalHost';

let configBridge: Bridge | null = null;
const readConfigFiles = () => (configBridge ??= objectBridge('configFiles')).invoke<ConfigFiles>('read');

const idOf = (candidate: ImportCandidate) => `${candidate.source}:${candidate.name}`;

function Refused({ candidate }: { candidate: ImportCandidate }) {
  const t = currentTexts().importConfig;
  const reason = candidate.refusal ? t.reasons[candidate.refusal].replace('{type}', candidate.type ?? '') : '';
  return (
    <li class="import-entry import-refused" data-entry={idOf(candidate)}>
      <span class="import-name">{candidate.name}</span>
      <span class="import-reason">{t.notImportable.replace('{reason}', reason)}</span>
    </li>
  );
}

export function ImportView({ section, onBack }: { section: BucketsSection; onBack: () => void }) {
  const t = currentTexts().importConfig;
  const [files, setFiles] = useState<ConfigFiles | null>(null);
  const [error, setError] = useState('');
  const [picked, setPicked] = useState<ReadonlySet<string>>(new Set());
  const [names, setNames] = useState<Readonly<Record<string, string>>>({});
  const [missingName, setMissingName] = useState(false);
  useEffect(() => {
    readConfigFiles().then(setFiles, (err: unknown) => setError(t.readFailed.replace('{error}', String(err))));
  }, []);
  const list: ImportList | null = files && importList(files);
  const importable = list?.candidates.filter((c) => c.record) ?? [];
  const refused = list?.candidates.filter((c) => !c.record) ?? [];
  const sources = files ? [files.rclone, files.awsCredentials, files.awsConfig].filter((file) => file.text !== null) : [];
  const refusals = files ? [files.rclone, files.awsCredentials, files.awsConfig].map((file) => refusalText(file, currentTexts())).filter(Boolean) : [];

  const run = async () => {
    const chosen = importable.filter((c) => picked.has(idOf(c)));
    if (chosen.some((c) => (names[idOf(c)] ?? c.record!.bucketName).trim() === '')) return setMissingName(true);
    try {
      const stored = await db.buckets.list();
      for (const candidate of chosen) {
        const record = { ...candidate.record!, bucketName: (names[idOf(candidate)] ?? candidate.record!.bucketName).trim() };
        // The same bucket twice would only give two names to one place.
        if (stored.some((other) => samePlace(other, record))) continue;
        await db.buckets.put(record);
        stored.push(record);
      }
    } catch (err) {
      console.error('skiff: imported buckets were not all saved', err);
    }
    await section.refresh();
    appState.closeModal();
  };

  return (
    <div class="bucket-dialog bucket-import-view">
      <div class="dialog-header">
        <h2 class="dialog-title" id={DIALOG_TITLE_ID}>
          {t.title}
        </h2>
      </div>
      <p class="import-intro">{t.intro}</p>
      {!files && error === '' && <p class="import-reading">{t.reading}</p>}
      {error !== '' && (
        <p class="bucket-check-error" role="alert">
          {error}
        </p>
      )}
      {sources.map((file) => (
        <p key={file.path} class="import-source">
          {t.from.replace('{path}', file.path)}
        </p>
      ))}
      {list?.encrypted && (
        <p class="bucket-check-error import-encrypted" role="alert">
          {t.encrypted.replace('{path}', list.encrypted)}
        </p>
      )}
      {refusals.map((text) => (
        <p key={text} class="bucket-check-error import-not-read" role="alert">
          {text}
        </p>
      ))}
      {list && list.candidates.length === 0 && !list.encrypted && refusals.length === 0 && <p class="import-nothing">{t.nothing}</p>}
      <ul class="import-list">
        {importable.map((candidate) => {
          const id = idOf(candidate);
          const on = picked.has(id);
          return (
            <li key={id} class="import-entry" data-entry={id}>
              <label class="import-pick">
                <input
                  type="checkbox"
                  checked={on}
                  onChange={(e) => {
                    const next = new Set(picked);
                    if (e.currentTarget.checked) next.add(id);
                    else next.delete(id);
                    setPicked(next);
                  }}
                />
                <span class="import-name">{candidate.name}</span> <span class="import-kind">({candidate.source === 'rclone' ? 'rclone' : 'AWS CLI'})</span>
              </label>
              <input
                type="text"
                class="field import-bucket"
                aria-label={`${t.bucketName}: ${candidate.name}`}
                placeholder={t.bucketName}
                spellcheck={false}
                disabled={!on}
                value={names[id] ?? candidate.record!.bucketName}
                onInput={(e) => {
                  setMissingName(false);
                  setNames({ ...names, [id]: e.currentTarget.value });
                }}
              />
            </li>
          );
        })}
        {refused.map((candidate) => (
          <Refused key={idOf(candidate)} candidate={candidate} />
        ))}
      </ul>
      {missingName && (
        <p class="bucket-check-error" role="alert">
          {t.bucketNeeded}
        </p>
      )}
      <div class="dialog-buttons">
        <button type="button" class="button import-back" onClick={onBack}>
          {t.back}
        </button>
        <button type="button" class="button primary import-run" disabled={picked.size === 0} onClick={() => void run()}>
          {t.import}
        </button>
      </div>
    </div>
  );
}
