// The page's half of the local upload server: configures the shell's server
// from Settings (on every change), and does each upload it is asked for
// through the quick upload, answering the waiting client once the press has
// ended with the bare links of what went up, in the order asked.
import { effect, signal } from '@preact/signals';
import type { Bridge } from '../bridge/bridge';
import type { UploadPress } from '../frame/sent';
import type { QuickOutcome, QuickSource } from '../quick/quickUpload';
import type { AppState } from '../state/appState';
import { textsFor } from '../texts';

export const DEFAULT_SERVER_PORT = 36677;
export const DEFAULT_FORM_LIMIT_MIB = 1024;
/** The largest form upload Settings may allow, in MiB. */
export const MAX_FORM_LIMIT_MIB = 16_384;

export type ServerState = 'off' | 'listening' | 'taken' | 'failed';

export interface ServerStatus {
  state: ServerState;
  error: string;
  /** Where the shell wrote the token for the user's own scripts; empty until it did. */
  tokenFile?: string;
  /** Why the token file could not be written; empty when it was. */
  tokenFileError?: string;
}

export interface ServerReply {
  success: boolean;
  result?: string[];
  message?: string;
}

export interface ServerService {
  configure(args: object): Promise<ServerStatus>;
  answer(id: number, reply: ServerReply): Promise<void>;
}

export function serverService(call: Bridge['invoke']): ServerService {
  return {
    configure: (args) => call<ServerStatus>('configure', args),
    answer: (id, reply) => call<null>('answer', { id, reply }).then(() => undefined),
  };
}

/** The shell's last answer; null until it gave one (or outside the program). */
export const serverStatus = signal<ServerStatus | null>(null);

/** The port in Settings, or the default where it is missing or unusable. */
export function serverPort(state: AppState): number {
  const port = state.appSetting.value.uploadServerPort;
  return Number.isInteger(port) && port >= 1 && port <= 65535 ? port : DEFAULT_SERVER_PORT;
}

/** The form limit in Settings, or the default where it is missing or unusable. */
export function serverFormLimit(state: AppState): number {
  const limit = state.appSetting.value.uploadServerFormLimitMiB;
  return Number.isInteger(limit) && limit >= 1 && limit <= MAX_FORM_LIMIT_MIB ? limit : DEFAULT_FORM_LIMIT_MIB;
}

/** A new random token from the browser's CSPRNG: 32 hexadecimal digits. */
export function newToken(): string {
  return Array.from(crypto.getRandomValues(new Uint8Array(16)), (byte) => byte.toString(16).padStart(2, '0')).join('');
}

/** Every request carries the token, so there is always one: settings from before it was needed get one. */
export function ensureServerToken(state: AppState): void {
  const token = state.appSetting.peek().uploadServerToken;
  if (typeof token !== 'string' || token === '') state.updateSettings({ uploadServerToken: newToken() });
}

/** What `configure` is sent for the settings and language in force. */
export function configureArgs(state: AppState) {
  const settings = state.appSetting.value;
  return {
    enabled: settings.uploadServerEnabled === true,
    port: serverPort(state),
    token: typeof settings.uploadServerToken === 'string' ? settings.uploadServerToken : '',
    sameUser: settings.uploadServerSameUser === true,
    formLimitMiB: serverFormLimit(state),
    texts: textsFor(settings.locale).server.refusals,
  };
}

export interface ServerDeps<Sent extends { ended: Promise<UploadPress> }> {
  state: AppState;
  listen: Bridge['listen'];
  service: ServerService;
  quick: { run(from: QuickSource): Promise<QuickOutcome<Sent>> };
  /** The bare link of an object that went up. */
  link: (press: UploadPress, key: string) => Promise<string>;
}

interface UploadAsked {
  id?: unknown;
  from?: unknown;
  paths?: unknown;
}

/** The reply for a request: the links of the press, or why there are none. */
async function replyFor<Sent extends { ended: Promise<UploadPress> }>(
  asked: UploadAsked,
  { state, quick, link }: ServerDeps<Sent>,
): Promise<ServerReply> {
  const t = textsFor(state.appSetting.peek().locale).server;
  const paths = Array.isArray(asked.paths) ? asked.paths.filter((p): p is string => typeof p === 'string' && p !== '') : [];
  const source: QuickSource = asked.from === 'paths' ? { paths } : 'clipboard';
  if (asked.from === 'paths' && paths.length === 0) return { success: false, message: t.refusals.noFiles };
  const outcome = await quick.run(source);
  if ('problem' in outcome) return { success: false, message: outcome.problem };
  const press = await outcome.sent.ended;
  const total = press.keys.size;
  const failed = total - press.succeeded.size;
  if (failed > 0) return { success: false, message: t.failedUploads.replace('{failed}', String(failed)).replace('{total}', String(total)) };
  try {
    return { success: true, result: await Promise.all([...press.keys.values()].map((key) => link(press, key))) };
  } catch (err) {
    return { success: false, message: t.noLink.replace('{error}', String(err)) };
  }
}

/** Configures the shell now and on every change of the settings, and does what its clients ask; returns its stop. */
export function startUploadServer<Sent extends { ended: Promise<UploadPress> }>(deps: ServerDeps<Sent>): () => void {
  const { state, listen, service } = deps;
  let asked = 0;
  const stopConfigure = effect(() => {
    const args = configureArgs(state);
    if (args.token === '') {
      ensureServerToken(state);
      return;
    }
    const call = ++asked;
    service.configure(args).then(
      (status) => {
        if (call !== asked) return;
        // A port another program took since the last start is said at once, not only in Settings.
        if (status.state === 'taken' && serverStatus.peek()?.state !== 'taken')
          state.showAlert(textsFor(state.appSetting.peek().locale).server.taken.replace('{port}', String(args.port)));
        serverStatus.value = status;
      },
      (err: unknown) => console.error('skiff: the upload server could not be configured', err),
    );
  });
  const stopListen = listen<UploadAsked>('server-upload', (asked) => {
    if (typeof asked?.id !== 'number') return;
    const id = asked.id;
    void replyFor(asked, deps)
      .catch((err: unknown): ServerReply => ({ success: false, message: String(err) }))
      .then((reply) => service.answer(id, reply))
      .catch((err: unknown) => console.error('skiff: the upload server could not answer', err));
  });
  return () => {
    stopConfigure();
    stopListen();
  };
}
