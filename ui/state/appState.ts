// `appState`: the one in-memory state every page and the frame share. Each
// field is a signal, so a change shows at once wherever the field is displayed.
import { type Signal, signal } from '@preact/signals';
import type { ComponentChildren } from 'preact';
import type { AppSetting, SelectedBucket, UploadItem, UploadProgress } from './types';

export const defaultSettings: Readonly<AppSetting> = Object.freeze({
  sidebarCollapsed: false,
  locale: 'en',
  linkFormat: 'url',
  linkTemplate: '{url}',
  autoCopyLinks: true,
  presignValidity: 604_800,
  nameTemplate: '{dir}{name}.{ext}',
  imageStripMetadata: false,
  imageScaleDown: false,
  imageMaxWidth: 1920,
  imageMaxHeight: 1920,
  imageConvertWebp: false,
  imageWebpQuality: 80,
  imageCompress: false,
  imageJpegQuality: 85,
  imagePngMode: 'lossless',
  imageConvertHeif: true,
  imageHeifFormat: 'jpg',
  watermarkKind: 'off',
  watermarkText: '',
  watermarkFontSize: 32,
  watermarkColour: '#ffffff',
  watermarkOpacity: 60,
  watermarkPicture: '',
  watermarkShare: 20,
  watermarkPlace: 'bottom-right',
  watermarkMargin: 16,
  watermarkMinSize: 400,
  keepInTray: true,
  trayNoticeShown: false,
  quickShortcutEnabled: true,
  quickShortcut: 'Ctrl+Alt+U',
  notifyBatches: true,
  proxyMode: 'system',
  proxyUrl: '',
  connectionsPerBatch: 16,
  partsPerFile: 16,
  autoResume: true,
  uploadServerEnabled: false,
  uploadServerPort: 36677,
  uploadServerToken: '',
  uploadServerSameUser: false,
  uploadServerFormLimitMiB: 1024,
});

/** A button the alert offers beside its text. */
export interface AlertAction {
  label: string;
  run(): void;
}

export interface AppState {
  /** Text of the transient alert; empty means none. */
  alertMessage: Signal<string>;
  /** The button shown with the current alert text; null for none. */
  alertAction: Signal<AlertAction | null>;
  drag: {
    isDragging: Signal<boolean>;
    /** Paths just dropped on the window and not yet taken into the queue. */
    paths: Signal<string[]>;
  };
  modal: {
    isShow: Signal<boolean>;
    children: Signal<ComponentChildren>;
    /** Run once when the modal host closes, then cleared. */
    onClose: Signal<(() => void) | null>;
    /** The last closing was a click outside the dialog (not Escape, a button or the program). */
    closedByBackdrop: Signal<boolean>;
  };
  /** The upload queue, in display (and upload) order. */
  files: Signal<UploadItem[]>;
  selectedBucket: Signal<SelectedBucket | null>;
  /** The persisted settings; replace the whole object to change a field. */
  appSetting: Signal<AppSetting>;
  /** Latest payload of each running item, in the order the ids were first stored. */
  progress: Signal<ReadonlyMap<string, UploadProgress>>;

  showAlert(text: string, action?: AlertAction): void;
  openModal(children: ComponentChildren): void;
  closeModal(): void;
  setDragging(dragging: boolean): void;
  setDroppedPaths(paths: string[]): void;
  /** Changes some settings fields; the autosave stores the result. */
  updateSettings(patch: Partial<AppSetting>): void;
}

export function createAppState(): AppState {
  const state: AppState = {
    alertMessage: signal(''),
    alertAction: signal<AlertAction | null>(null),
    drag: { isDragging: signal(false), paths: signal<string[]>([]) },
    modal: {
      isShow: signal(false),
      children: signal<ComponentChildren>(null),
      onClose: signal<(() => void) | null>(null),
      closedByBackdrop: signal(false),
    },
    files: signal<UploadItem[]>([]),
    selectedBucket: signal<SelectedBucket | null>(null),
    appSetting: signal<AppSetting>({ ...defaultSettings }),
    progress: signal<ReadonlyMap<string, UploadProgress>>(new Map()),

    showAlert(text, action) {
      state.alertAction.value = action ?? null;
      state.alertMessage.value = text;
    },
    openModal(children) {
      state.modal.closedByBackdrop.value = false;
      state.modal.children.value = children;
      state.modal.isShow.value = true;
    },
    closeModal() {
      // The frame's close handling runs onClose and clears the content.
      state.modal.isShow.value = false;
    },
    setDragging(dragging) {
      state.drag.isDragging.value = dragging;
    },
    setDroppedPaths(paths) {
      state.drag.paths.value = paths;
    },
    updateSettings(patch) {
      state.appSetting.value = { ...state.appSetting.value, ...patch };
    },
  };
  return state;
}

/** The one instance of the program. */
export const appState: AppState = createAppState();
export const { showAlert, openModal, closeModal, setDragging, setDroppedPaths, updateSettings } = appState;
