// A row of a settings panel: its control, after the control's label where the
// row gives one (Choice and NumberInput bring their own, with labelShown), and
// under the row the status line that the control names as its description,
// hidden while it is empty.
import type { ComponentChildren } from 'preact';

export function SettingRow({ class: className, label, hint, children }: {
  /** quick-keys: indented under the option above it; images-line: options side by side. */
  class: 'quick-keys' | 'images-line';
  /** The label before the control, for the control's id. */
  label?: { for: string; text: string };
  /** The status line under the row, with the id that the control's aria-describedby gives. */
  hint?: { id: string; text: string };
  children: ComponentChildren;
}) {
  const row = (
    <div class={className}>
      {label && <label for={label.for}>{label.text}</label>}
      {children}
    </div>
  );
  if (!hint) return row;
  return (
    <>
      {row}
      <p id={hint.id} class="quick-problem" role="status">
        {hint.text}
      </p>
    </>
  );
}
