// Loading the settings record at start and saving it on every change.
import { effect } from '@preact/signals';
import { type AppState, appState } from './appState';
import type { Database } from './db';
import type { SettingsRecord } from './types';

/**
 * Reads record 1 of `appSettings` and copies each of its fields over the same
 * field of `appSetting`; a field the record lacks keeps its value, and a
 * missing record changes nothing. Resolves to false when the read failed.
 */
export async function loadSettings(db: Database, state: AppState = appState): Promise<boolean> {
  let record: Partial<SettingsRecord> | undefined;
  try {
    record = await db.settings.get();
  } catch (err) {
    console.error('skiff: the settings could not be read', err);
    return false;
  }
  if (record && typeof record === 'object') {
    const { id: _id, ...fields } = record;
    state.appSetting.value = { ...state.appSetting.value, ...fields };
  }
  return true;
}

/**
 * From now on writes the whole settings record (id 1 and every field of
 * `appSetting`) on every change, the first time at once. Writes are not
 * awaited; a failed one leaves the previous record and is only logged.
 */
export function startSettingsAutosave(db: Database, state: AppState = appState): () => void {
  return effect(() => {
    const record = { id: 1 as const, ...state.appSetting.value };
    db.settings.put(record).catch((err: unknown) => console.error('skiff: the settings could not be saved', err));
  });
}
