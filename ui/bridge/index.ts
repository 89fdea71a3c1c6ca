// The only way pages reach native code. Importing this module opens the
// channel, so events flow from the moment a page loads.
import { type Bridge, createBridge } from './bridge';
import { connectQt } from './qt';

export type { Bridge, Unlisten } from './bridge';

declare global {
  interface Window {
    /** Same functions as the exports below, for automation driving the page. */
    __SKIFF__?: Bridge;
  }
}

const bridge = createBridge(connectQt);

export const invoke: Bridge['invoke'] = bridge.invoke;
export const listen: Bridge['listen'] = bridge.listen;

window.__SKIFF__ = { invoke, listen };
