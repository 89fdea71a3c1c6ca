// What the Transfer screen uses of the program's services.
import { provided } from '../frame/provided';
import type { WatchStatus } from '../watch/watch';
import type { Interrupted } from './interrupted';

export interface TransferServices {
  interrupted: Interrupted;
  watchStatus: WatchStatus;
}

export const transferServices = provided<TransferServices>("the Transfer screen's services");
