// The Transfers settings as the upload commands take them: how many requests
// one upload press keeps in flight, and how many of them one file's parts may
// use at once. A stored value off its range is replaced by the default.
import { defaultSettings } from '../state/appState';
import type { AppSetting } from '../state/types';

export interface TransferLimits {
  connectionsPerBatch: number;
  partsPerFile: number;
}

export const LIMIT_RANGES: Readonly<Record<keyof TransferLimits, { min: number; max: number }>> = {
  connectionsPerBatch: { min: 1, max: 32 },
  partsPerFile: { min: 1, max: 16 },
};

export function transferLimits(setting: Partial<Pick<AppSetting, keyof TransferLimits>>): TransferLimits {
  const pick = (field: keyof TransferLimits) => {
    const value = setting[field];
    const { min, max } = LIMIT_RANGES[field];
    return Number.isInteger(value) && (value as number) >= min && (value as number) <= max ? (value as number) : defaultSettings[field];
  };
  return { connectionsPerBatch: pick('connectionsPerBatch'), partsPerFile: pick('partsPerFile') };
}
