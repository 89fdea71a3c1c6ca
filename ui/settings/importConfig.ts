// Buckets from other programs' settings: rclone's `type = s3` remotes and the
// AWS CLI's profiles, each either a bucket record to import (the bucket name
// typed by the user where the settings name none) or the reason it cannot be.
//
// The files are INI-like, but not every INI reader reads them right: rclone
// remote names may hold dots (which general INI readers turn into nested
// sections), and the AWS CLI nests keys under an indented `s3 =`. The small
// reader below keeps section names whole and those nested keys as "s3.key".
import type { BucketRecord } from '../state/types';
import { blankForm } from './bucketFields';
import type { Texts } from '../texts';

export type Refusal = keyof Texts['importConfig']['reasons'];

export interface ImportCandidate {
  source: 'rclone' | 'aws';
  /** The remote's or the profile's name. */
  name: string;
  /** What would be stored, with the bucket name empty where the settings name none. */
  record: BucketRecord | null;
  refusal: Refusal | null;
  /** For `notS3`: the remote's type. */
  type?: string;
}

export interface ConfigFile {
  path: string;
  text: string | null;
  /** Why the shell did not read the file; absent for one read or not there. */
  refused?: 'tooLarge' | 'notAFile' | 'timedOut' | 'unreadable';
  /** For tooLarge: the most bytes read. */
  limit?: number;
  /** For timedOut: the seconds waited. */
  seconds?: number;
  /** For unreadable: the system's words. */
  reason?: string;
}

/** Why a configuration file was not read, as the Import… view says it; empty for one that was read or is not there. */
export function refusalText(file: ConfigFile, texts: Texts): string {
  if (!file.refused || !(file.refused in texts.importConfig.refused)) return '';
  return texts.importConfig.refused[file.refused]
    .replace('{path}', file.path)
    .replace('{limit}', `${Math.round((file.limit ?? 0) / 1_048_576)} MiB`)
    .replace('{seconds}', String(file.seconds ?? 0))
    .replace('{reason}', file.reason ?? '');
}

export interface ConfigFiles {
  rclone: ConfigFile;
  awsCredentials: ConfigFile;
  awsConfig: ConfigFile;
}

export interface ImportList {
  candidates: ImportCandidate[];
  /** The rclone file found encrypted: its path. */
  encrypted: string | null;
}

type Section = Map<string, string>;

/** Sections by name, in file order; keys lower-cased, nested keys as "parent.key". */
export function readIni(text: string): Map<string, Section> {
  const sections = new Map<string, Section>();
  let current: Section | null = null;
  let parent: string | null = null;
  for (const raw of text.replace(/^\uFEFF/, '').split(/\r?\n/)) {
    const line = raw.trim();
    if (line === '' || line.startsWith('#') || line.startsWith(';')) continue;
    const header = /^\[(.*)\]$/.exec(line);
    if (header) {
      const name = header[1].trim();
      current = sections.get(name) ?? new Map();
      sections.set(name, current);
      parent = null;
      continue;
    }
    const equals = line.indexOf('=');
    if (!current || equals <= 0) continue;
    const key = line.slice(0, equals).trim().toLowerCase();
    const value = line.slice(equals + 1).trim();
    const nested = parent !== null && /^\s/.test(raw);
    if (nested) current.set(`${parent}.${key}`, value);
    else {
      current.set(key, value);
      parent = value === '' ? key : null;
    }
  }
  return sections;
}

const R2_ENDPOINT = /^https?:\/\/([0-9a-f]{32})\.(?:[a-z]+\.)?r2\.cloudflarestorage\.com\/?$/i;


/** The record for keys at an endpoint (or on AWS when there is none). */
function recordAt(keys: { accessKey: string; secretKey: string }, endpoint: string, region: string, pathStyle: boolean, bucketName = ''): BucketRecord {
  const r2 = R2_ENDPOINT.exec(endpoint);
  if (r2) return { ...blankForm(), ...keys, bucketName, accountId: r2[1].toLowerCase() };
  if (endpoint === '') return { ...blankForm(), ...keys, bucketName, provider: 'aws', region: region || 'us-east-1' };
  return { ...blankForm(), ...keys, bucketName, provider: 'other', endpointUrl: endpoint.replace(/\/+$/, ''), region, pathStyle };
}

export const RCLONE_ENCRYPTED = 'RCLONE_ENCRYPT_V0:';

function rcloneCandidates(text: string): ImportCandidate[] {
  const candidates: ImportCandidate[] = [];
  for (const [name, values] of readIni(text)) {
    const get = (key: string) => values.get(key) ?? '';
    const refuse = (refusal: Refusal, type?: string): ImportCandidate => ({ source: 'rclone', name, record: null, refusal, type });
    if (get('type') !== 's3') {
      candidates.push(refuse('notS3', get('type')));
      continue;
    }
    const keys = { accessKey: get('access_key_id'), secretKey: get('secret_access_key') };
    if (keys.accessKey === '' || keys.secretKey === '') {
      candidates.push(refuse(get('env_auth') === 'true' ? 'envAuth' : 'noKeys'));
      continue;
    }
    const provider = get('provider').toLowerCase();
    const endpoint = provider === 'aws' ? '' : get('endpoint');
    if (provider !== 'aws' && endpoint === '') {
      candidates.push(refuse('noEndpoint'));
      continue;
    }
    // rclone sends the bucket in the path unless told otherwise.
    const record = recordAt(keys, /^https?:\/\//i.test(endpoint) || endpoint === '' ? endpoint : `https://${endpoint}`, get('region'), get('force_path_style') !== 'false');
    candidates.push({ source: 'rclone', name, record, refusal: null });
  }
  return candidates;
}

function awsCandidates(credentials: string, config: string): ImportCandidate[] {
  const stored = readIni(credentials);
  const configured = readIni(config);
  const profiles = new Map<string, { keys: Section; settings: Section }>();
  const entry = (name: string) => {
    if (!profiles.has(name)) profiles.set(name, { keys: new Map(), settings: new Map() });
    return profiles.get(name)!;
  };
  for (const [name, values] of stored) entry(name).keys = values;
  for (const [section, values] of configured) {
    const name = section === 'default' ? 'default' : /^profile\s+(.+)$/.exec(section)?.[1].trim();
    if (name) entry(name).settings = values;
  }
  const candidates: ImportCandidate[] = [];
  for (const [name, { keys, settings }] of profiles) {
    const get = (key: string) => keys.get(key) || settings.get(key) || '';
    const refuse = (refusal: Refusal): ImportCandidate => ({ source: 'aws', name, record: null, refusal });
    if (get('role_arn') !== '') {
      candidates.push(refuse('role'));
      continue;
    }
    const pair = { accessKey: get('aws_access_key_id'), secretKey: get('aws_secret_access_key') };
    if (pair.accessKey === '' || pair.secretKey === '') {
      if (get('sso_start_url') !== '' || get('sso_session') !== '' || get('sso_account_id') !== '') candidates.push(refuse('sso'));
      else if (get('credential_process') !== '') candidates.push(refuse('process'));
      else candidates.push(refuse('noKeys'));
      continue;
    }
    const services = configured.get(`services ${settings.get('services') ?? ''}`);
    const endpoint = settings.get('s3.endpoint_url') || services?.get('s3.endpoint_url') || settings.get('endpoint_url') || '';
    const pathStyle = (settings.get('s3.addressing_style') ?? '') === 'path';
    candidates.push({ source: 'aws', name, record: recordAt(pair, endpoint, settings.get('region') ?? '', pathStyle), refusal: null });
  }
  return candidates;
}

/** Everything the files offer, rclone's remotes first. */
export function importList(files: ConfigFiles): ImportList {
  const rclone = files.rclone.text ?? '';
  // rclone writes a comment line before the marker.
  const encrypted = rclone.split(/\r?\n/).some((line) => line.trim().startsWith(RCLONE_ENCRYPTED));
  return {
    encrypted: encrypted ? files.rclone.path : null,
    candidates: [
      ...(encrypted ? [] : rcloneCandidates(rclone)),
      ...awsCandidates(files.awsCredentials.text ?? '', files.awsConfig.text ?? ''),
    ],
  };
}
