import { currentTexts } from '../texts';

export function UploadPage() {
  return (
    <section class="page">
      <h1>{currentTexts().common.upload}</h1>
    </section>
  );
}
