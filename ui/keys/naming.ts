// Remote names of new queue items from the name template in force: the
// selected bucket's own, else the one in Settings. Files are hashed by the
// engine (streamed, off the page's thread); text and images hash their bytes here.
import { md5 } from '@noble/hashes/legacy.js';
import { sha256 } from '@noble/hashes/sha2.js';
import { bytesToHex } from '@noble/hashes/utils.js';
import type { AppState } from '../state/appState';
import {
  DEFAULT_NAME_TEMPLATE,
  type HashAlgorithm,
  type NameValues,
  type Part,
  applyTemplate,
  hashesUsed,
  parseTemplate,
  randomText,
  splitPath,
} from './nameTemplate';

const DIGESTS: Record<HashAlgorithm, (bytes: Uint8Array) => Uint8Array> = { md5, sha256 };

/** Lower-case hex digest of bytes held in the page. */
export const hashBytes = (algorithm: HashAlgorithm, bytes: Uint8Array): string => bytesToHex(DIGESTS[algorithm](bytes));

export interface Naming {
  /** The name of a listed file whose plain remote path is `remotePath`. */
  fileName(remotePath: string, localPath: string, at: Date): Promise<string>;
  /** The name of a text or image item whose plain name is `plainName`. */
  contentName(plainName: string, bytes: () => Uint8Array, at: Date): string;
  /** Whether names are exactly the plain ones, so that nothing needs working out. */
  plain(): boolean;
}

export interface NamingDeps {
  state: AppState;
  /** The engine's `hash_file`. */
  hashFile: (path: string, algorithm: HashAlgorithm) => Promise<string>;
  uuid?: () => string;
  random?: (length: number) => string;
}

/** The template in force: the selected bucket's own, else the one in Settings; one that does not read counts as the default. */
export function templateInForce(state: AppState): string {
  const text = state.selectedBucket.value?.value.nameTemplate || state.appSetting.value.nameTemplate || DEFAULT_NAME_TEMPLATE;
  return parseTemplate(text).ok ? text : DEFAULT_NAME_TEMPLATE;
}

const partsInForce = (state: AppState): Part[] => (parseTemplate(templateInForce(state)) as { parts: Part[] }).parts;

export function createNaming({ state, hashFile, uuid = () => crypto.randomUUID(), random = randomText }: NamingDeps): Naming {
  const values = (path: string, at: Date, hashes: NameValues['hashes']): NameValues => ({
    ...splitPath(path),
    at,
    hashes,
    uuid,
    random,
  });
  return {
    plain: () => templateInForce(state) === DEFAULT_NAME_TEMPLATE,
    async fileName(remotePath, localPath, at) {
      const parts = partsInForce(state);
      const hashes: NameValues['hashes'] = {};
      await Promise.all(
        hashesUsed(parts).map(async (algorithm) => {
          hashes[algorithm] = await hashFile(localPath, algorithm);
        }),
      );
      return applyTemplate(parts, values(remotePath, at, hashes));
    },
    contentName(plainName, bytes, at) {
      const parts = partsInForce(state);
      const hashes: NameValues['hashes'] = {};
      for (const algorithm of hashesUsed(parts)) hashes[algorithm] = hashBytes(algorithm, bytes());
      return applyTemplate(parts, values(plainName, at, hashes));
    },
  };
}
