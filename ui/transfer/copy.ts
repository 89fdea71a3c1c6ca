// The copy button's action: the row's link onto the system clipboard, and an
// alert saying whether the clipboard took it.
import type { AppState } from '../state/appState';
import { textsFor } from '../texts';

export function copyLink(url: string, writeText: (text: string) => Promise<void>, state: AppState): Promise<void> {
  // The texts are taken when the answer comes, in the language shown then.
  const texts = () => textsFor(state.appSetting.peek().locale).fileUploader.uploadStatus;
  return writeText(url).then(
    () => state.showAlert(texts().copySuccess),
    (err: unknown) => {
      console.error('skiff: the clipboard refused the link', err);
      state.showAlert(texts().copyFailed);
    },
  );
}
