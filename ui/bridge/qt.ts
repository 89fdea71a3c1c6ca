// Reaches the shell's `skiff` object through Qt's web channel. The shell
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

export function connectQt(): Promise<SkiffObject> {
  return new Promise((resolve, reject) => {
    const Channel = window.QWebChannel;
    const transport = window.qt?.webChannelTransport;
    if (typeof Channel !== 'function' || transport === undefined) {
      reject('native bridge unavailable');
      return;
    }
    new Channel(transport, (channel) => {
      const skiff = channel.objects.skiff as SkiffObject | undefined;
      if (skiff) resolve(skiff);
      else reject('native bridge unavailable: no "skiff" object on the channel');
    });
  });
}
