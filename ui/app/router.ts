// The four screens and navigation between them. The route lives in the
// location's hash (skiff://app/index.html#/transfer), so navigating replaces
// the page inside the frame while the frame, its state and its subscriptions stay.
import { signal } from '@preact/signals';

export type Route = string;

export const ROUTES = { upload: '/', transfer: '/transfer', browse: '/browse', setting: '/setting' } as const;
export const KNOWN_ROUTES: readonly Route[] = Object.values(ROUTES);

/** The route a location names; the plain page files stand for their screens. */
export function routeOf(location: { hash: string; pathname: string }): Route {
  if (location.hash.startsWith('#/')) return decodeURI(location.hash.slice(1));
  if (location.hash.length > 1) return `/${decodeURI(location.hash.slice(1))}`;
  const file = location.pathname.split('/').pop() ?? '';
  if (file === 'transfer.html') return ROUTES.transfer;
  if (file === 'setting.html') return ROUTES.setting;
  return ROUTES.upload;
}

export const currentRoute = signal<Route>(ROUTES.upload);

/** Follows the window's location from now on. */
export function startRouter(win: Window = window): () => void {
  const update = () => {
    currentRoute.value = routeOf(win.location);
  };
  update();
  win.addEventListener('hashchange', update);
  return () => win.removeEventListener('hashchange', update);
}

export function navigate(route: Route, win: Window = window): void {
  win.location.hash = route;
}
