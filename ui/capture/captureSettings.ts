// The capture settings with their defaults: the fields are optional in the
// settings record, so that records saved by earlier versions keep loading.
import type { AppSetting } from '../state/types';

export const DEFAULT_CAPTURE_SHORTCUT = 'Ctrl+Alt+S';
export const DEFAULT_CAPTURE_TEMPLATE = 'shots/{year}-{month}-{day}_{hour}{minute}{second}.png';

export interface CaptureSettings {
  shortcutEnabled: boolean;
  shortcut: string;
  nameTemplate: string;
  editBeforeUpload: boolean;
  copyFolder: string;
}

export function captureSettings(setting: Partial<AppSetting>): CaptureSettings {
  const text = (value: unknown, fallback: string) => (typeof value === 'string' && value !== '' ? value : fallback);
  return {
    shortcutEnabled: setting.captureShortcutEnabled !== false,
    shortcut: text(setting.captureShortcut, DEFAULT_CAPTURE_SHORTCUT),
    nameTemplate: text(setting.captureNameTemplate, DEFAULT_CAPTURE_TEMPLATE),
    editBeforeUpload: setting.captureEditBeforeUpload === true,
    copyFolder: typeof setting.captureCopyFolder === 'string' ? setting.captureCopyFolder : '',
  };
}
