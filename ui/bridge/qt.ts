// Reaches the shell's objects (`skiff`, `store`) through Qt's web channel. The shell
// injects qwebchannel.js before any page script, so both globals are present
// in the program; in a plain browser they are not and every call fails.
import type { SkiffObject } from './bridge';

export interface QWebChannelLike {
  objects: Record<string, unknown>;
}

export type QWebChannelConstructor = new (
  transport: unknown,
  ready: (channel: QWebChannelLike) => void,
) => unknown;

declare global {
  interface Window {
    QWebChannel?: QWebChannelConstructor;
    qt?: { webChannelTransport?: unknown };
  }
}

let channel: Promise<QWebChannelLike> | null = null;

// One channel per page: a second QWebChannel on the same transport would take
// over its messages, so every published object comes from this one.
function openChannel(): Promise<QWebChannelLike> {
  channel ??= new Promise((resolve, reject) => {
    const Channel = window.QWebChannel;
    const transport = window.qt?.webChannelTransport;
    if (typeof Channel !== 'function' || transport === undefined) {
      reject('native bridge unavailable');
      return;
    }
    new Channel(transport, resolve);
  });
  return channel;
}

/** An object the shell publishes on the web channel under `name`. */
export function connectQtObject<T>(name: string): Promise<T> {
  return openChannel().then((opened) => {
    const object = opened.objects[name] as T | undefined;
    if (object) return object;
    return Promise.reject(`native bridge unavailable: no "${name}" object on the channel`);
  });
}

export function connectQt(): Promise<SkiffObject> {
  return connectQtObject<SkiffObject>('skiff');
}
