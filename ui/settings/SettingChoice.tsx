// A checkbox and a drop-down list bound to fields of the settings record,
// stored at once.
import type { ComponentChildren } from 'preact';
import { appState } from '../state/appState';
import type { AppSetting } from '../state/types';

// Optional fields count too: their panels give the value shown when absent.
type BooleanField = { [K in keyof AppSetting]-?: NonNullable<AppSetting[K]> extends boolean ? K : never }[keyof AppSetting];
type TextField = { [K in keyof AppSetting]-?: AppSetting[K] extends string ? K : never }[keyof AppSetting];

export function Toggle({ id, field, checked, class: className = 'images-option', children }: {
  id: string;
  field: BooleanField;
  /** What the box shows, when not the field's value as stored. */
  checked?: boolean;
  class?: string;
  children: ComponentChildren;
}) {
  return (
    <label class={className}>
      <input
        type="checkbox"
        id={id}
        checked={checked ?? appState.appSetting.value[field] === true}
        onChange={(e) => appState.updateSettings({ [field]: e.currentTarget.checked })}
      />
      {children}
    </label>
  );
}

export function Choice<F extends TextField>({ id, field, label, labelShown = false, options, disabled = false }: {
  id: string;
  field: F;
  label: string;
  /** The label is also shown, before the list. */
  labelShown?: boolean;
  /** Each stored value with the text shown for it. */
  options: readonly (readonly [AppSetting[F], string])[];
  disabled?: boolean;
}) {
  return (
    <>
      {labelShown && <label for={id}>{label}</label>}
      <select
        id={id}
        class="field"
        aria-label={label}
        value={appState.appSetting.value[field]}
        disabled={disabled}
        onChange={(e) => appState.updateSettings({ [field]: e.currentTarget.value })}
      >
        {options.map(([value, text]) => (
          <option key={value} value={value}>
            {text}
          </option>
        ))}
      </select>
    </>
  );
}
