// A button of the Browse screen's bars: an icon, and its label beside it.
import type { LucideIcon } from 'lucide-preact';

export function ToolButton({ Icon, label, name, onClick, disabled }: { Icon: LucideIcon; label: string; name: string; onClick: () => void; disabled?: boolean }) {
  return (
    <button type="button" class={`button browse-action browse-${name}`} title={label} aria-label={label} disabled={disabled} onClick={onClick}>
      <Icon size={16} aria-hidden="true" />
      <span class="browse-action-label">{label}</span>
    </button>
  );
}
