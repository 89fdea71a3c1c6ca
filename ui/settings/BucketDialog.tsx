// The add-bucket dialog inside the modal host: the form view with its six
// floating-label fields, Check/Save and Cancel, or the help view with the guide.
import { ArrowLeft, CircleQuestionMark } from 'lucide-preact';
import { useEffect, useMemo, useRef } from 'preact/hooks';
import { appState } from '../state/appState';
import { currentTexts } from '../texts';
import { type BucketsSection, FORM_FIELDS } from './buckets';
import { renderGuide } from './guide';

function Guide({ markdown }: { markdown: string }) {
  const html = useMemo(() => renderGuide(markdown), [markdown]);
  // Rendered without raw HTML and with script-capable link targets refused (see guide.ts).
  return <div class="guide" dangerouslySetInnerHTML={{ __html: html }} />;
}

function HelpView({ section }: { section: BucketsSection }) {
  const t = currentTexts();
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
        <h2 class="dialog-title">{t.addBucket.howToUse}</h2>
      </div>
      <Guide markdown={t.addBucket.use} />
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

function FormView({ section }: { section: BucketsSection }) {
  const t = currentTexts();
  const form = section.form.value;
  const verified = section.verified.value;
  const checking = section.checking.value;
  const checkError = section.checkError.value;
  const first = useRef<HTMLInputElement>(null);
  // The dialog opens (and the help view returns) with the typing in the first field.
  useEffect(() => first.current?.focus(), []);
  return (
    <form
      class="bucket-dialog bucket-form-view"
      autocomplete="off"
      onSubmit={(e) => e.preventDefault()}
    >
      <div class="dialog-header">
        <h2 class="dialog-title">{t.addBucket.title}</h2>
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
      {FORM_FIELDS.map(({ name, required, masked }) => {
        const invalid = name === 's3Api' && section.s3ApiInvalid.value;
        const label = invalid ? t.addBucket.invalidS3Api : `${t.addBucket.labels[name]}${required ? '*' : ''}`;
        const id = `bucket-field-${name}`;
        const common = {
          id,
          name,
          value: form[name] ?? '',
          ref: name === FORM_FIELDS[0].name ? first : undefined,
          placeholder: ' ',
          spellcheck: false,
          autocomplete: 'off',
          'aria-invalid': invalid || undefined,
          onInput: (e: Event) => section.setField(name, (e.currentTarget as HTMLInputElement).value),
        };
        if (name === 'customDomain') {
          const refusal = section.publicUrlInvalid.value ? t.addBucket.invalidPublicUrl : '';
          return <HintedField key={name} common={common} label={label} hint={t.addBucket.publicUrlHint} refusal={refusal} />;
        }
        if (name === 'nameTemplate') {
          const placeholder = section.nameTemplateInvalid.value;
          const refusal = placeholder === '' ? '' : t.names.invalid.replace('{placeholder}', placeholder);
          return <HintedField key={name} common={common} label={label} hint={t.addBucket.nameTemplateHint} refusal={refusal} />;
        }
        return (
          <div key={name} class={invalid ? 'float-field invalid' : 'float-field'}>
            {/* The blank placeholder lets CSS tell an empty entry from a filled one. */}
            {masked ? <input type="password" {...common} /> : <input type="text" {...common} />}
            <label for={common.id}>{label}</label>
          </div>
        );
      })}
      {section.duplicate.value && (
        <p class="bucket-check-error bucket-duplicate" role="alert">
          {t.addBucket.duplicate.replace('{account}', form.accountId).replace('{bucket}', form.bucketName)}
        </p>
      )}
      {checkError !== '' && (
        <p class="bucket-check-error" role="alert">
          {checkError}
        </p>
      )}
      {section.checkExplanation.value !== '' && <p class="bucket-check-explanation">{section.checkExplanation.value}</p>}
      <div class="dialog-buttons">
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
    </form>
  );
}

export function BucketDialog({ section }: { section: BucketsSection }) {
  return section.helpView.value ? <HelpView section={section} /> : <FormView section={section} />;
}
