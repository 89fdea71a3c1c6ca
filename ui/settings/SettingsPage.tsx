import { currentTexts } from '../texts';

export function SettingsPage() {
  return (
    <section class="page">
      <h1>{currentTexts().common.setting}</h1>
    </section>
  );
}
