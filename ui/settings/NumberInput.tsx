// A whole-number field of the settings record: a value within its range is
// stored at once; a field holding no valid value keeps the stored one.
import { appState } from '../state/appState';
import type { AppSetting } from '../state/types';

type NumberField = { [K in keyof AppSetting]-?: AppSetting[K] extends number ? K : never }[keyof AppSetting];

export function NumberInput({ id, field, min = 1, max, label, labelShown = false, disabled = false, class: className }: {
  id: string;
  field: NumberField;
  min?: number;
  max: number;
  label: string;
  /** The label is also shown, before the field. */
  labelShown?: boolean;
  disabled?: boolean;
  class: string;
}) {
  const store = (text: string) => {
    const value = Number(text);
    if (text !== '' && Number.isInteger(value) && value >= min && value <= max) appState.updateSettings({ [field]: value });
  };
  return (
    <>
      {labelShown && <label for={id}>{label}</label>}
      <input
        id={id}
        type="number"
        class={`field ${className}`}
        min={min}
        max={max}
        step={1}
        value={String(appState.appSetting.value[field])}
        aria-label={label}
        disabled={disabled}
        onInput={(e) => store(e.currentTarget.value)}
      />
    </>
  );
}
