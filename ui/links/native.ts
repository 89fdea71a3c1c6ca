// The native side of links: presigning by the engine, the system clipboard.
import { invoke } from '../bridge';
import { appState } from '../state/appState';
import { clipboard } from '../bridge/shellObjects';
import type { LinkDeps } from './copy';
import type { Presign } from './objectLink';

export const presign: Presign = (args) => invoke<string>('r2_presign_url', args);

export const linkDeps: LinkDeps = { state: appState, presign, writeText: (text) => clipboard.writeText(text) };
