// The program's database: the shell's `store` object on the web channel,
// spoken to with the same call/reply plumbing as the engine's commands.
import { type SkiffObject, createBridge } from '../bridge/bridge';
import { connectQtObject } from '../bridge/qt';
import { type Database, createDatabase } from './db';

/** The object the shell publishes as `store`: calls by id, one reply each. */
type StoreObject = Pick<SkiffObject, 'invoke' | 'stage' | 'invokeStaged' | 'replied'>;

const storeBridge = createBridge(() =>
  connectQtObject<StoreObject>('store').then((store) => ({
    invoke: (callId, operation, argsJson) => store.invoke(callId, operation, argsJson),
    // A burst of ended items with their kept texts is megabytes: it goes in pieces.
    stage: store.stage?.bind(store),
    invokeStaged: store.invokeStaged?.bind(store),
    replied: store.replied,
    emitted: { connect: () => {} }, // the store sends no events
  })),
);

export const db: Database = createDatabase((operation, args) => storeBridge.invoke(operation, args));
