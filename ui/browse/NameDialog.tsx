// A name asked in the modal host: a folder's name, or an object's new name or
// path. Resolves the name typed, or null when the dialog closes otherwise.
import { useRef, useState } from 'preact/hooks';
import { useOpeningFocus } from '../frame/openingFocus';
import type { AppState } from '../state/appState';
import { currentTexts } from '../texts';
import { validName } from './paths';

function NameForm({ title, initial, done }: { title: string; initial: string; done: (name: string | null) => void }) {
  const t = currentTexts().browse;
  const [name, setName] = useState(initial);
  const [invalid, setInvalid] = useState(false);
  const field = useRef<HTMLInputElement>(null);
  useOpeningFocus(field, { select: true });
  return (
    <form
      class="browse-name-dialog"
      onSubmit={(e) => {
        e.preventDefault();
        if (validName(name)) done(name.trim());
        else setInvalid(true);
      }}
    >
      <label class="browse-name-label">
        {title}
        <input
          ref={field}
          class="field browse-name-field"
          value={name}
          aria-invalid={invalid}
          onInput={(e) => {
            setName(e.currentTarget.value);
            setInvalid(false);
          }}
        />
      </label>
      {invalid && (
        <p class="browse-name-invalid" role="alert">
          {t.invalidName}
        </p>
      )}
      <div class="confirm-buttons">
        <button type="button" class="button browse-name-cancel" onClick={() => done(null)}>
          {t.cancel}
        </button>
        <button type="submit" class="button primary browse-name-ok">
          {t.ok}
        </button>
      </div>
    </form>
  );
}

export function askName(state: AppState, title: string, initial = ''): Promise<string | null> {
  return new Promise((resolve) => {
    let answer: string | null = null;
    state.openModal(
      <NameForm
        title={title}
        initial={initial}
        done={(name) => {
          answer = name;
          state.closeModal();
        }}
      />,
    );
    state.modal.onClose.value = () => resolve(answer);
  });
}
