// The Transfer screen (route "/transfer"); for now only its heading.
import { currentTexts } from '../texts';

export function TransferPage() {
  return (
    <section class="page">
      <h1>{currentTexts().transfer.title}</h1>
    </section>
  );
}
