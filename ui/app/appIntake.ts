// The program's one intake, on the shell's real dialogs and clipboard.
import { invoke } from '../bridge';
import { ROUTES, currentRoute, navigate } from './router';
import { dropHere } from '../queue/dropHere';
import { appState } from '../state/appState';
import { currentTexts } from '../texts';
import { defaultNames } from '../keys/defaultNames';
import { createIntake } from '../queue/intake';
import { createNaming } from '../keys/naming';
import { clipboard, openDialog } from '../bridge/shellObjects';

const naming = createNaming({
  state: appState,
  hashFile: (path, algorithm) => invoke<string>('hash_file', { path, algorithm }),
});

// A drop while another screen is shown still fills the queue; the alert says so and leads there.
const announceDrop = (count: number) => {
  if (currentRoute.peek() === ROUTES.upload) return;
  const t = currentTexts().quick;
  appState.showAlert(t.dropped.replace('{count}', String(count)), { label: t.openUpload, run: () => navigate(ROUTES.upload) });
};

export const intake = createIntake({ invoke, state: appState, clipboard, openDialog, names: defaultNames, naming, announceDrop, claimDrop: dropHere.claim });
