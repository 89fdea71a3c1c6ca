// The program's one intake, on the shell's real dialogs and clipboard.
import { invoke } from '../bridge';
import { appState } from '../state/appState';
import { defaultNames } from './defaultNames';
import { createIntake } from './intake';
import { clipboard, openDialog } from './native';

export const intake = createIntake({ invoke, state: appState, clipboard, openDialog, names: defaultNames });
