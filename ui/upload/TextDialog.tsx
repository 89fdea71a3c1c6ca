// The "New Text" dialog in the modal host: a text and its remote name. Each
// opening starts empty, with a fresh default name and the cursor in the text;
// Save adds the item as typed.
import { useRef, useState } from 'preact/hooks';
import { DIALOG_TITLE_ID } from '../frame/ModalHost';
import { useOpeningFocus } from '../frame/openingFocus';
import { appState } from '../state/appState';
import { currentTexts } from '../texts';
import { defaultNames } from '../keys/defaultNames';

export function TextDialog({ onSave }: { onSave: (text: string, name: string) => void }) {
  const t = currentTexts();
  const [text, setText] = useState('');
  const [name, setName] = useState(() => defaultNames.next(new Date(), '.txt'));
  // autoFocus alone does nothing here: the dialog is drawn into a host that is already on the page.
  const area = useRef<HTMLTextAreaElement>(null);
  useOpeningFocus(area);
  return (
    <form
      class="text-dialog"
      onSubmit={(e) => {
        e.preventDefault();
        onSave(text, name);
        appState.closeModal();
      }}
    >
      <label class="text-dialog-label">
        <span id={DIALOG_TITLE_ID}>{t.textUploader.textSeparator}</span>
        <textarea
          ref={area}
          rows={6}
          value={text}
          placeholder={t.textUploader.textPlaceholder}
          onInput={(e) => setText(e.currentTarget.value)}
        />
      </label>
      <label class="text-dialog-label">
        {t.textUploader.filenameSeparator}
        <input
          type="text"
          value={name}
          placeholder={t.textUploader.filenamePlaceholder}
          onInput={(e) => setName(e.currentTarget.value)}
        />
      </label>
      <div class="text-dialog-actions">
        <button type="button" class="button" onClick={() => appState.closeModal()}>
          {t.addBucket.cancel}
        </button>
        <button type="submit" class="button primary">
          {t.addBucket.save}
        </button>
      </div>
    </form>
  );
}
