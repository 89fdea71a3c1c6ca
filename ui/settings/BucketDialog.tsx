// The add-bucket dialog inside the modal host: the form view with the service
// choice, its floating-label fields, Check/Save and Cancel, or the help view
// with the guide for that service, or the Import… view.
import { ArrowLeft, CircleQuestionMark } from 'lucide-preact';
import { useMemo, useRef, useState } from 'preact/hooks';
import { DIALOG_TITLE_ID } from '../frame/ModalHost';
import { useOpeningFocus } from '../frame/openingFocus';
import { appState } from '../state/appState';
import { currentTexts, engineText } from '../texts';
import { PROVIDERS, providerOf } from '../state/provider';
import { PROVIDER_FIELDS } from './bucketFields';
import type { BucketsSection } from './buckets';
import { renderGuide } from './guide';
import { ImportView } from './ImportView';

function Guide({ markdown }: { markdown: string }) {
  const html = useMemo(() => renderGuide(markdown), [markdown]);
  // Rendered without raw HTML and with script-capable link targets refused (see guide.ts).
  return <div class="guide" dangerouslySetInnerHTML={{ __html: html }} />;
}

function HelpView({ section }: { section: BucketsSection }) {
  const t = currentTexts();
  const provider = providerOf(section.form.value);
  const guide = provider === 'r2' ? t.addBucket.use : t.providers.guides[provider];
  return (
    <div class="bucket-dialog bucket-help-view">
      <div class="dialog-header">
        <button
          type="button"
          class="icon-button bucket-back"
          aria-label={t.addBucket.back}
          title={t.addBucket.back}
          onClick={() => (section.helpView.value = false)}
        >
          <ArrowLeft size={20} aria-hidden="true" />
        </button>
        <h2 class="dialog-title" id={DIALOG_TITLE_ID}>
          {t.addBucket.howToUse}
        </h2>
      </div>
      <Guide markdown={guide} />
    </div>
  );
}

/** An entry with a line below it: what to type, or why Save refused what was typed. */
function HintedField({ common, label, hint, refusal }: { common: Record<string, unknown>; label: string; hint: string; refusal: string }) {
  const invalid = refusal !== '';
  const id = common.id as string;
  return (
    <div class={invalid ? 'float-field with-hint invalid' : 'float-field with-hint'}>
      <input type="text" {...common} aria-invalid={invalid || undefined} aria-describedby={`${id}-hint`} />
      <label for={id}>{label}</label>
      <p id={`${id}-hint`} class={invalid ? 'field-hint field-error' : 'field-hint'} role={invalid ? 'alert' : undefined}>
        {invalid ? refusal : hint}
      </p>
    </div>
  );
}

/** Which service holds the bucket: R2 first, as before. */
function ProviderChoice({ section }: { section: BucketsSection }) {
  const t = currentTexts();
  const chosen = providerOf(section.form.value);
  return (
    <div class="provider-choice" role="radiogroup" aria-label={t.providers.label}>
      {PROVIDERS.map((provider) => (
        <label key={provider} class={provider === chosen ? 'provider-option chosen' : 'provider-option'}>
          <input
            type="radio"
            name="provider"
            value={provider}
            checked={provider === chosen}
            onChange={() => section.setProvider(provider)}
          />
          {t.providers.names[provider]}
        </label>
      ))}
    </div>
  );
}

function FormView({ section, onImport }: { section: BucketsSection; onImport: () => void }) {
  const t = currentTexts();
  const form = section.form.value;
  const provider = providerOf(form);
  const fields = PROVIDER_FIELDS[provider];
  const verified = section.verified.value;
  const checking = section.checking.value;
  const checkError = section.checkError.value;
  const first = useRef<HTMLInputElement>(null);
  // The dialog opens (and the help view returns) with the typing in the first field.
  useOpeningFocus(first);
  return (
    <form
      class="bucket-dialog bucket-form-view"
      autocomplete="off"
      onSubmit={(e) => e.preventDefault()}
    >
      <div class="dialog-header">
        <h2 class="dialog-title" id={DIALOG_TITLE_ID}>
          {provider === 'r2' ? t.addBucket.title : t.providers.titles[provider]}
        </h2>
        <button
          type="button"
          class="icon-button bucket-help"
          aria-label={t.addBucket.howToUse}
          title={t.addBucket.howToUse}
          onClick={() => (section.helpView.value = true)}
        >
          <CircleQuestionMark size={20} aria-hidden="true" />
        </button>
      </div>
      {/* The fields scroll; the footer below them, with what Check found and the buttons, stays in view. */}
      <div class="dialog-body">
        <ProviderChoice section={section} />
        {fields.map(({ name, required, masked }) => {
          const invalid = name === 's3Api' && section.s3ApiInvalid.value;
          const label = invalid ? t.addBucket.invalidS3Api : `${t.addBucket.labels[name]}${required ? '*' : ''}`;
          const id = `bucket-field-${name}`;
          const common = {
            id,
            name,
            value: form[name] ?? '',
            ref: name === fields[0].name ? first : undefined,
            placeholder: ' ',
            spellcheck: false,
            autocomplete: 'off',
            'aria-invalid': invalid || undefined,
            onInput: (e: Event) => section.setField(name, (e.currentTarget as HTMLInputElement).value),
          };
          if (name === 'customDomain') {
            const refusal = section.publicUrlInvalid.value ? t.addBucket.invalidPublicUrl : '';
            const hint = provider === 'r2' ? t.addBucket.publicUrlHint : t.providers.publicUrlHint;
            return <HintedField key={name} common={common} label={label} hint={hint} refusal={refusal} />;
          }
          if (name === 'nameTemplate') {
            const placeholder = section.nameTemplateInvalid.value;
            const refusal = placeholder === '' ? '' : t.names.invalid.replace('{placeholder}', placeholder);
            return <HintedField key={name} common={common} label={label} hint={t.addBucket.nameTemplateHint} refusal={refusal} />;
          }
          if (name === 'region') {
            const refusal = section.regionInvalid.value ? t.providers.invalidRegion : '';
            const hint = provider === 'aws' ? t.providers.awsRegionHint : t.providers.regionHint;
            return <HintedField key={name} common={common} label={label} hint={hint} refusal={refusal} />;
          }
          if (name === 'endpointUrl') {
            const refusal = section.endpointInvalid.value ? t.providers.invalidEndpoint : '';
            return <HintedField key={name} common={common} label={label} hint={t.providers.endpointHint} refusal={refusal} />;
          }
          return (
            <div key={name} class={invalid ? 'float-field invalid' : 'float-field'}>
              {/* The blank placeholder lets CSS tell an empty entry from a filled one. */}
              {masked ? <input type="password" {...common} /> : <input type="text" {...common} />}
              <label for={common.id}>{label}</label>
            </div>
          );
        })}
        {provider === 'other' && (
          <label class="path-style">
            <input
              type="checkbox"
              name="pathStyle"
              checked={form.pathStyle === true}
              onChange={(e) => section.setPathStyle((e.currentTarget as HTMLInputElement).checked)}
            />
            {t.providers.pathStyle}
          </label>
        )}
      </div>
      <div class="dialog-footer">
        {section.duplicate.value && (
          <p class="bucket-check-error bucket-duplicate" role="alert">
            {provider === 'r2'
              ? t.addBucket.duplicate.replace('{account}', form.accountId).replace('{bucket}', form.bucketName)
              : t.providers.duplicate.replace('{bucket}', form.bucketName)}
          </p>
        )}
        {checkError !== '' && (
          <p class="bucket-check-error" role="alert" title={checkError}>
            {engineText(t, checkError)}
          </p>
        )}
        {section.checkExplanation.value !== '' && <p class="bucket-check-explanation">{section.checkExplanation.value}</p>}
        <div class="dialog-buttons">
          {section.editedId.value === null && (
            <button type="button" class="button bucket-import" onClick={onImport}>
              {t.importConfig.button}
            </button>
          )}
          <button type="button" class="button bucket-cancel" onClick={() => appState.closeModal()}>
            {t.addBucket.cancel}
          </button>
          {verified ? (
            <button
              type="button"
              class="button bucket-save"
              disabled={section.saving.value}
              onClick={() => void section.save()}
            >
              {t.addBucket.save}
            </button>
          ) : (
            <button
              type="button"
              class="button primary bucket-check"
              disabled={checking}
              aria-busy={checking || undefined}
              onClick={() => void section.check()}
            >
              {checking ? 'Checking...' : 'Check'}
            </button>
          )}
        </div>
      </div>
    </form>
  );
}

export function BucketDialog({ section }: { section: BucketsSection }) {
  const [importing, setImporting] = useState(false);
  if (importing) return <ImportView section={section} onBack={() => setImporting(false)} />;
  return section.helpView.value ? <HelpView section={section} /> : <FormView section={section} onImport={() => setImporting(true)} />;
}
