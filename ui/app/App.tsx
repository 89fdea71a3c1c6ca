// The frame: navigation, the current screen, and above them the drag overlay,
// the alert and the modal host.
import type { ReadonlySignal } from '@preact/signals';
import { BrowsePage } from '../browse/BrowsePage';
import { SettingsPage } from '../settings/SettingsPage';
import { appState } from '../state/appState';
import { TransferPage } from '../transfer/TransferPage';
import { UploadPage } from '../upload/UploadPage';
import { Alert } from '../frame/Alert';
import { DragOverlay } from '../frame/DragOverlay';
import { ErrorPage } from './ErrorPage';
import { ModalHost } from '../frame/ModalHost';
import { Nav } from './Nav';
import { ROUTES, currentRoute } from './router';

function Screen() {
  switch (currentRoute.value) {
    case ROUTES.upload:
      return <UploadPage />;
    case ROUTES.transfer:
      return <TransferPage />;
    case ROUTES.browse:
      return <BrowsePage />;
    case ROUTES.setting:
      return <SettingsPage />;
    default:
      return <ErrorPage status={404} message="Not Found" />;
  }
}

/** `settled`: false until the stored settings are in force; the frame is hidden till then. */
export function App({ settled }: { settled: ReadonlySignal<boolean> }) {
  const collapsed = appState.appSetting.value.sidebarCollapsed;
  const classes = ['frame', collapsed && 'collapsed', !settled.value && 'unsettled'].filter(Boolean).join(' ');
  return (
    <div class={classes}>
      <Nav />
      <main class="frame-main">
        <Screen />
      </main>
      <DragOverlay />
      <Alert />
      <ModalHost />
    </div>
  );
}
