// A checkbox and a drop-down list bound to fields of the settings record,
// stored at once.
import { appState } from '../state/appState';
import type { AppSetting } from '../state/types';

type BooleanField = { [K in keyof AppSetting]-?: AppSetting[K] extends boolean ? K : never }[keyof AppSetting];
type TextField = { [K in keyof AppSetting]-?: AppSetting[K] extends string ? K : never }[keyof AppSetting];

export function Toggle({ id, field, children }: { id: string; field: BooleanField; children: preact.ComponentChildren }) {
  return (
    <label class="images-option">
      <input
        type="checkbox"
        id={id}
        checked={appState.appSetting.value[field] === true}
        onChange={(e) => appState.updateSettings({ [field]: e.currentTarget.checked })}
      />
      {children}
    </label>
  );
}

export function Choice<F extends TextField>({ id, field, label, options, disabled = false }: {
  id: string;
  field: F;
  label: string;
  /** Each stored value with the text shown for it. */
  options: readonly (readonly [AppSetting[F], string])[];
  disabled?: boolean;
}) {
  return (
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
  );
}
