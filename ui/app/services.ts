// The screens' services on the real bridge, given to them before the first one is drawn.
import { browseServices } from '../browse/services';
import { settingsServices } from '../settings/services';
import { transferServices } from '../transfer/services';
import { uploadServices } from '../upload/services';
import { startCapture } from './appDesktop';
import { intake } from './appIntake';
import { interrupted } from './appInterrupted';
import { appSubmitDeps } from './appSubmit';
import { watch } from './appWatch';

export function giveScreensTheirServices(): void {
  uploadServices.give({ intake, submitDeps: () => appSubmitDeps(), startCapture });
  browseServices.give({ submitDeps: appSubmitDeps });
  transferServices.give({ interrupted, watchStatus: watch.status });
  settingsServices.give({ watch });
}
