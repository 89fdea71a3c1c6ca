// The program's one intake, on the shell's real dialogs and clipboard.
import { invoke } from '../bridge';
import { appState } from '../state/appState';
import { defaultNames } from './defaultNames';
import { createIntake } from './intake';
import { createNaming } from './naming';
import { clipboard, openDialog } from './native';

const naming = createNaming({
  state: appState,
  hashFile: (path, algorithm) => invoke<string>('hash_file', { path, algorithm }),
});

export const intake = createIntake({ invoke, state: appState, clipboard, openDialog, names: defaultNames, naming });
