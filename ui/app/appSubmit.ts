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
    ...overrides,
  };
}
