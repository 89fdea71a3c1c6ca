// Shown while a bucket is selected and the queue is empty: the four ways in.
import { CloudUpload } from 'lucide-preact';
import { currentTexts } from '../texts';
import { IntakeButtons } from './IntakeButtons';

export function EmptyPanel() {
  const t = currentTexts().fileUploader;
  return (
    <div class="empty-panel">
      <CloudUpload class="empty-icon" aria-hidden="true" />
      <div class="empty-body">
        <p class="empty-tip">{t.bucketReadyTip}</p>
        <IntakeButtons />
      </div>
    </div>
  );
}
