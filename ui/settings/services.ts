// What the Settings screen uses of the program's services.
import { provided } from '../frame/provided';
import type { Watch } from '../watch/watch';

export interface SettingsServices {
  watch: Watch;
}

export const settingsServices = provided<SettingsServices>("the Settings screen's services");
