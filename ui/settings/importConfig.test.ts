import { describe, expect, it } from 'vitest';
import { en, zh } from '../texts';
import { type ConfigFile, type ConfigFiles, importList, readIni, refusalText } from './importConfig';

const ACCOUNT = '0123456789abcdef0123456789abcdef';

const RCLONE = `
[r2]
type = s3
provider = Cloudflare
access_key_id = r2key
secret_access_key = r2secret
endpoint = https://${ACCOUNT}.r2.cloudflarestorage.com
acl = private

[amazon.eu]
type = s3
provider = AWS
access_key_id = AKIAEXAMPLE
secret_access_key = awssecret/with+chars=
region = eu-central-1

[minio]
type = s3
provider = Minio
access_key_id = minio
secret_access_key = minio123
endpoint = http://127.0.0.1:9000
force_path_style = false

[b2]
type = s3
provider = Other
access_key_id = b2key
secret_access_key = b2secret
endpoint = s3.eu-central-003.backblazeb2.com
region = eu-central-003

[from-env]
type = s3
provider = AWS
env_auth = true

[no-endpoint]
type = s3
provider = Other
access_key_id = k
secret_access_key = s

[gdrive]
type = drive
token = {"access_token":"x"}
`;

const CREDENTIALS = `[default]
aws_access_key_id = AKIADEFAULT
aws_secret_access_key = defaultsecret

[r2profile]
aws_access_key_id = r2profilekey
aws_secret_access_key = r2profilesecret

[wasabi]
aws_access_key_id = wasabikey
aws_secret_access_key = wasabisecret
`;

const CONFIG = `[default]
region = us-west-2

[profile r2profile]
region = auto
endpoint_url = https://${ACCOUNT}.r2.cloudflarestorage.com

[profile wasabi]
services = wasabi-services
s3 =
  addressing_style = path

[services wasabi-services]
s3 =
  endpoint_url = https://s3.eu-central-1.wasabisys.com

[profile work-sso]
sso_session = corp
sso_account_id = 111122223333
sso_role_name = Admin

[sso-session corp]
sso_start_url = https://corp.awsapps.com/start

[profile vault]
credential_process = /usr/bin/aws-vault export --format=json work

[profile admin]
role_arn = arn:aws:iam::123456789012:role/admin
source_profile = default

[profile empty]
region = eu-west-1
`;

const files = (parts: Partial<Record<keyof ConfigFiles, string | null>>): ConfigFiles => ({
  rclone: { path: '/home/u/.config/rclone/rclone.conf', text: parts.rclone ?? null },
  awsCredentials: { path: '/home/u/.aws/credentials', text: parts.awsCredentials ?? null },
  awsConfig: { path: '/home/u/.aws/config', text: parts.awsConfig ?? null },
});

const byName = (list: ReturnType<typeof importList>) => Object.fromEntries(list.candidates.map((c) => [`${c.source}:${c.name}`, c]));

describe('rclone remotes', () => {
  const found = byName(importList(files({ rclone: RCLONE })));

  it.each([
    ['rclone:r2', { accountId: ACCOUNT, accessKey: 'r2key', secretKey: 'r2secret', bucketName: '' }],
    ['rclone:amazon.eu', { provider: 'aws', region: 'eu-central-1', accessKey: 'AKIAEXAMPLE', secretKey: 'awssecret/with+chars=' }],
    ['rclone:minio', { provider: 'other', endpointUrl: 'http://127.0.0.1:9000', pathStyle: false, accessKey: 'minio' }],
    ['rclone:b2', { provider: 'other', endpointUrl: 'https://s3.eu-central-003.backblazeb2.com', region: 'eu-central-003', pathStyle: true }],
  ])('%s becomes a bucket record', (name, expected) => {
    expect(found[name].refusal).toBeNull();
    expect(found[name].record).toMatchObject(expected);
  });

  it('keeps an R2 remote on R2 (no provider field, as Add Bucket stores it)', () => {
    expect(found['rclone:r2'].record?.provider).toBeUndefined();
  });

  it.each([
    ['rclone:from-env', 'envAuth'],
    ['rclone:no-endpoint', 'noEndpoint'],
    ['rclone:gdrive', 'notS3'],
  ])('%s is refused: %s', (name, refusal) => {
    expect(found[name]).toMatchObject({ record: null, refusal });
  });

  it('names the type of a remote that is not S3', () => {
    expect(found['rclone:gdrive'].type).toBe('drive');
  });

  it('recognises an encrypted configuration and reads nothing from it', () => {
    const text = '# Encrypted rclone configuration File\n\nRCLONE_ENCRYPT_V0:\nXl3nHpg0B+E3bFtkPn1M0Zz1eXk=\n[looks]\ntype = s3\n';
    const list = importList(files({ rclone: text }));
    expect(list.encrypted).toBe('/home/u/.config/rclone/rclone.conf');
    expect(list.candidates).toEqual([]);
  });
});

describe('AWS CLI profiles', () => {
  const found = byName(importList(files({ awsCredentials: CREDENTIALS, awsConfig: CONFIG })));

  it.each([
    ['aws:default', { provider: 'aws', region: 'us-west-2', accessKey: 'AKIADEFAULT', secretKey: 'defaultsecret' }],
    ['aws:r2profile', { accountId: ACCOUNT, accessKey: 'r2profilekey' }],
    ['aws:wasabi', { provider: 'other', endpointUrl: 'https://s3.eu-central-1.wasabisys.com', pathStyle: true }],
  ])('%s becomes a bucket record', (name, expected) => {
    expect(found[name].refusal).toBeNull();
    expect(found[name].record).toMatchObject(expected);
  });

  it.each([
    ['aws:work-sso', 'sso'],
    ['aws:vault', 'process'],
    ['aws:admin', 'role'],
    ['aws:empty', 'noKeys'],
  ])('%s is listed as not importable: %s', (name, refusal) => {
    expect(found[name]).toMatchObject({ record: null, refusal });
  });

  it('lists no section that is not a profile', () => {
    expect(Object.keys(found).sort()).toEqual(
      ['aws:admin', 'aws:default', 'aws:empty', 'aws:r2profile', 'aws:vault', 'aws:wasabi', 'aws:work-sso'].sort(),
    );
  });

  it('finds nothing where no file is', () => {
    expect(importList(files({}))).toEqual({ encrypted: null, candidates: [] });
  });
});

describe('readIni', () => {
  it('keeps dotted section names whole, nested keys under their parent, and values with "=" intact', () => {
    const sections = readIni('\uFEFF# c\r\n[a.b]\r\nk = v=w\r\ns3 =\r\n  endpoint_url = e\r\nnext = n\r\n; c\r\n');
    expect([...sections.keys()]).toEqual(['a.b']);
    expect(Object.fromEntries(sections.get('a.b')!)).toEqual({ k: 'v=w', s3: '', 's3.endpoint_url': 'e', next: 'n' });
  });
});

describe('files the shell did not read', () => {
  const file = (fields: Partial<ConfigFile>): ConfigFile => ({ path: '/home/u/.config/rclone/rclone.conf', text: null, ...fields });
  it.each<[Partial<ConfigFile>, string, string]>([
    [{ text: 'x' }, '', ''],
    [{}, '', ''],
    [
      { refused: 'tooLarge', limit: 1_048_576 },
      '/home/u/.config/rclone/rclone.conf was not read: it is larger than 1 MiB, more than a configuration file holds.',
      '未读取 /home/u/.config/rclone/rclone.conf：它大于 1 MiB，超出配置文件应有的大小。',
    ],
    [
      { refused: 'notAFile' },
      '/home/u/.config/rclone/rclone.conf was not read: it is not a regular file (a pipe, a socket or a device).',
      '未读取 /home/u/.config/rclone/rclone.conf：它不是普通文件（而是管道、套接字或设备）。',
    ],
    [
      { refused: 'timedOut', seconds: 5 },
      '/home/u/.config/rclone/rclone.conf was not read: reading it took longer than 5 seconds.',
      '未读取 /home/u/.config/rclone/rclone.conf：读取超过了 5 秒。',
    ],
    [{ refused: 'unreadable', reason: 'Permission denied' }, '/home/u/.config/rclone/rclone.conf could not be read: Permission denied', '无法读取 /home/u/.config/rclone/rclone.conf：Permission denied'],
  ])('%j', (fields, english, chinese) => {
    expect(refusalText(file(fields), en)).toBe(english);
    expect(refusalText(file(fields), zh)).toBe(chinese);
  });
});
