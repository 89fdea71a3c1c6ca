// The program's Upload press, on the real engine, picture service and press
// tracking: what the queue's Upload button and a quick upload both send through.
import { invoke } from '../bridge';
import { preparedCopies } from '../pictures/prepared';
import { navigate } from './router';
import { sentUploads } from '../frame/sent';
import { appState } from '../state/appState';
import { currentTexts } from '../texts';
import { images } from '../pictures/native';
import type { SubmitDeps } from '../queue/queue';
import { provided } from '../frame/provided';
import type { UploadProgress } from '../state/types';
import { engineText } from '../texts/engineTexts';

/** Where reports of items that ended before they were sent go: the press tracking, as the engine's do. */
export const endedUnsent = provided<(reports: UploadProgress[]) => void>('the press tracking');

export function appSubmitDeps(overrides: Partial<SubmitDeps> = {}): SubmitDeps {
  return {
    state: appState,
    invoke,
    navigate: (route) => navigate(route),
    failedText: () => currentTexts().fileUploader.upload.uploadFailed,
    sent: sentUploads,
    images,
    prepared: preparedCopies,
    prepareFailedText: (name, reason, tooLarge) => {
      const t = currentTexts().images;
      const parts: Record<string, string> = { name, error: reason, width: String(tooLarge?.width), height: String(tooLarge?.height) };
      return (tooLarge ? t.tooLarge : t.failed).replace(/\{(name|error|width|height)\}/g, (_, part: string) => parts[part]);
    },
    endedUnsent: (reports) => endedUnsent()(reports),
    unpreparedTexts: () => {
      const texts = currentTexts();
      return {
        heading: (count) => texts.images.notSent.replace('{count}', String(count)),
        reason: (text) => engineText(texts, text),
        more: (count) => texts.tools.skippedMore.replace('{count}', String(count)),
      };
    },
    ...overrides,
  };
}
