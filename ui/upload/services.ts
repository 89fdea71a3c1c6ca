// What the Upload screen uses of the program's services.
import { provided } from '../frame/provided';
import type { Intake } from '../queue/intake';
import type { SubmitDeps } from '../queue/queue';

export interface UploadServices {
  intake: Intake;
  submitDeps: () => SubmitDeps;
  startCapture: (mode: 'region' | 'screen') => void;
}

export const uploadServices = provided<UploadServices>("the Upload screen's services");
