// The question for a file already in the folder a download goes to, in the
// modal host: Replace, Keep both or Skip, and with more files in question a
// box to give them the same answer. Escape and the backdrop skip the file
// (the box still counts). The focus starts on Keep both, which loses nothing.
import { useRef, useState } from 'preact/hooks';
import { DIALOG_TITLE_ID } from '../frame/ModalHost';
import { useOpeningFocus } from '../frame/openingFocus';
import type { AppState } from '../state/appState';
import { currentTexts } from '../texts';
import { fill } from '../texts/fill';
import type { ReplaceAnswer, ReplaceChoice, ReplaceQuestion } from './downloadInto';

function ReplaceForm({ question, onForOthers, done }: { question: ReplaceQuestion; onForOthers: (on: boolean) => void; done: (choice: ReplaceChoice) => void }) {
  const t = currentTexts().browse;
  const [forOthers, setForOthers] = useState(false);
  const keep = useRef<HTMLButtonElement>(null);
  useOpeningFocus(keep);
  const { name, example, others } = question;
  return (
    <div class="replace-dialog">
      <p class="replace-question" id={DIALOG_TITLE_ID}>
        {fill(t.replaceQuestion, { name })}
      </p>
      <p class="replace-detail">{fill(t.replaceDetail, { example })}</p>
      {others > 0 && (
        <label class="replace-for-others">
          <input
            type="checkbox"
            checked={forOthers}
            onChange={(e) => {
              setForOthers(e.currentTarget.checked);
              onForOthers(e.currentTarget.checked);
            }}
          />
          {others === 1 ? t.forOtherOne : fill(t.forOthers, { count: others })}
        </label>
      )}
      <div class="confirm-buttons">
        <button type="button" class="button replace-skip" onClick={() => done('skip')}>
          {t.skip}
        </button>
        <button type="button" class="button replace-replace" onClick={() => done('replace')}>
          {t.replace}
        </button>
        <button type="button" class="button primary replace-keep" ref={keep} onClick={() => done('keep')}>
          {t.keepBoth}
        </button>
      </div>
    </div>
  );
}

export function askReplace(state: AppState, question: ReplaceQuestion): Promise<ReplaceAnswer> {
  return new Promise((resolve) => {
    const answer: ReplaceAnswer = { choice: 'skip', forOthers: false };
    state.openModal(
      <ReplaceForm
        question={question}
        onForOthers={(on) => (answer.forOthers = on)}
        done={(choice) => {
          answer.choice = choice;
          state.closeModal();
        }}
      />,
    );
    state.modal.onClose.value = () => resolve(answer);
  });
}
