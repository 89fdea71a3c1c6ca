// What the Browse screen uses of the program's services.
import { provided } from '../frame/provided';
import type { SubmitDeps } from '../queue/queue';

export interface BrowseServices {
  submitDeps: (overrides: Partial<SubmitDeps>) => SubmitDeps;
}

export const browseServices = provided<BrowseServices>("the Browse screen's services");
