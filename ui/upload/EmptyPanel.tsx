// Shown while a bucket is selected and the queue is empty: the four ways in.
import { CloudUpload } from 'lucide-preact';
import { appState } from '../state/appState';
import { currentTexts } from '../texts';
import { TextDialog } from './TextDialog';
import { intake } from './appIntake';

export function EmptyPanel() {
  const t = currentTexts().fileUploader;
  return (
    <div class="empty-panel">
      <CloudUpload class="empty-icon" aria-hidden="true" />
      <div class="empty-body">
        <p class="empty-tip">{t.bucketReadyTip}</p>
        <div class="empty-buttons">
          <button type="button" class="button" onClick={() => void intake.selectFiles()}>
            {t.selectFile}
          </button>
          <button type="button" class="button" onClick={() => void intake.selectFolders()}>
            {t.selectFolder}
          </button>
          <button type="button" class="button" onClick={() => void intake.importClipboard()}>
            {t.selectClipboard}
          </button>
          <button
            type="button"
            class="button"
            onClick={() => appState.openModal(<TextDialog onSave={intake.addTextItem} />)}
          >
            {t.selectNewText}
          </button>
        </div>
      </div>
    </div>
  );
}
