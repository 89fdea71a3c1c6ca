// The English text table. Every screen text is looked up here (or in the
// Chinese table, which has the same shape) by its key path.
import { R2_API_TOKENS_PAGE, R2_STORAGE_DOMAIN } from '../state/r2';

const guide = `# Cloudflare R2 Configuration Guide

## Connection Setup

1. Find your Cloudflare R2 S3 API URL:
   - Open the settings page of your bucket in the Cloudflare dashboard
   - Find the "S3 API" section under "Bucket Details"
   - Copy the S3 API URL, which has this form:
     \`\`\`
     https://[accountId]${R2_STORAGE_DOMAIN}/[bucketName]
     \`\`\`
     The \`Bucket Name\` and the \`Account ID\` are taken from this URL automatically.
2. Create an API token with the following steps:
   - Go to the R2 API tokens page: ${R2_API_TOKENS_PAGE}
   - Create a token with at least "Object Read & Write" permission
   - Copy its "Access Key ID" into the "Access Key" field
   - Copy its "Secret Access Key" into the "Secret Key" field
3. (Optional) Give the bucket's public address:
   - If your bucket has a custom domain, or its public r2.dev address is turned on, enter it in the "Public URL" field
   - Links of uploaded files start with this address; without one, Skiff copies temporary links that stop working after the time set in Settings

## Verification and Save

1. Press the "Check" button to test the connection to the bucket
2. When the test passes, press "Save" to store the configuration
`;

const awsGuide = `# Amazon S3 Configuration Guide

1. Enter the bucket's name and its region (shown beside the bucket in the S3 console, such as \`eu-west-2\`).
   Skiff sends requests to \`https://[bucketName].s3.[region].amazonaws.com\`.
2. Create an access key in the IAM console for a user allowed \`s3:ListBucket\`, \`s3:PutObject\`,
   \`s3:GetObject\`, \`s3:DeleteObject\` and \`s3:AbortMultipartUpload\` on the bucket, and copy its
   "Access key" and "Secret access key" into the fields.
3. (Optional) A CloudFront or custom domain in "Public URL"; without one, links are temporary.
4. Press "Check", then "Save". A wrong region is reported as such.
`;

const otherGuide = `# S3-compatible Service Guide

For MinIO, Backblaze B2, Wasabi, Alibaba Cloud OSS, Tencent COS and other services with an S3 API.

1. "Endpoint URL": the service's S3 address, such as \`https://s3.eu-central-003.backblazeb2.com\`,
   \`https://s3.ap-northeast-1.wasabisys.com\`, \`https://oss-cn-hangzhou.aliyuncs.com\` or \`http://192.168.1.5:9000\`.
2. "Region": the region the service signs for; empty means \`us-east-1\` (MinIO's default).
3. "Path-style addressing": on for MinIO and most self-hosted services (the bucket goes in the path);
   off for services that want the bucket in the host name (Alibaba Cloud OSS, Tencent COS).
4. The access key and secret key the service gave you, an optional public URL, then "Check" and "Save".
`;

export const en = {
  addBucket: {
    invalidS3Api: 'Invalid S3 API format, please refer to help',
    howToUse: 'How to use',
    use: guide,
    title: 'Add Cloudflare R2 Bucket',
    cancel: 'Cancel',
    save: 'Save',
    addNew: 'Add New Bucket',
    labels: {
      s3Api: 'S3 API',
      bucketName: 'Bucket Name',
      accountId: 'Account ID',
      accessKey: 'Access Key',
      secretKey: 'Secret Key',
      customDomain: 'Public URL',
      nameTemplate: 'Name Template',
      region: 'Region',
      endpointUrl: 'Endpoint URL',
    },
    nameTemplateHint: 'Empty: the name template in Settings',
    duplicate: 'Bucket {bucket} of account {account} is already registered',
    back: 'Back to the form',
    publicUrlHint: 'A custom domain, or the bucket\'s https://pub-….r2.dev address',
    invalidPublicUrl: 'The Public URL must be an http or https address without "?" or "#", such as https://cdn.example.com',
  },
  common: {
    upload: 'Upload',
    setting: 'Setting',
    transfer: 'Transfer',
    browse: 'Browse',
    collapse: 'Collapse Sidebar',
    expand: 'Expand Sidebar',
    delete: 'Delete',
    reorder: 'Drag to move, or press Space and use the arrow keys',
    selectLanguage: 'Select language',
    noBucketWarning: 'Please add a bucket in settings first',
  },
  settings: {
    buckets: 'Buckets',
    language: 'Language',
    bucketDetails: {
      bucket: 'Bucket',
      accountId: 'Account ID',
    },
    defaultBucket: 'Default Bucket',
    setDefault: 'Set as Default',
    deleteQuestion: 'Remove bucket {bucket} (account {account}) from Skiff? Its objects stay in the bucket.',
    deleteYes: 'Remove',
    deleteNo: 'Keep',
    secretsLost:
      'Saved secret keys could not be read (the master key was damaged or lost) and must be entered again: edit each bucket marked below, enter its Secret Key, then Check and Save.',
    secretMissing: 'Secret Key must be entered again',
  },
  uploadTargetSelector: {
    title: 'Bucket',
    placeholder: 'Select Bucket',
  },
  textUploader: {
    textPlaceholder: 'Enter text content to upload',
    filenamePlaceholder: 'Enter remote filename',
    textSeparator: 'Text Content',
    filenameSeparator: 'Remote Filename',
  },
  fileUploader: {
    preview: {
      previewFailed: 'Preview failed',
      filePreview: 'File Preview',
      filename: 'Filename:',
      remotePath: 'Remote Path:',
    },
    selectFile: 'Select File',
    selectFolder: 'Select Folder',
    selectClipboard: 'Select Clipboard',
    selectNewText: 'New Text',
    bucketReadyTip: 'Your bucket is ready, drag and drop files here, or:',
    uploadStatus: {
      nothing: 'Nothing',
      uploadComplete: 'Upload Complete',
      uploadFailed: 'Upload Failed:',
      cancelled: 'Cancelled',
      waiting: 'Waiting...',
      copySuccess: 'Copy Success',
      copyFailed: 'Copy Failed',
      speed: 'MB/s',
      total: 'Total',
      page: 'Page',
      previous: 'Previous',
      next: 'Next',
    },
    upload: {
      globalPath: 'Global path',
      clear: 'Clear',
      upload: 'Upload',
      uploading: 'Uploading...',
      remotePath: 'Remote path',
      remoteFilename: 'Remote filename',
      uploadFailed: 'Upload failed, please try again',
    },
  },
  fileDrag: {
    dragHere: 'Drag files here',
    releaseToConfirm: 'Release to confirm',
  },
  tools: {
    getFileDetailsFailed: 'Failed to get file details',
    skipped: 'Left out of the queue ({count}):',
    skippedMore: '… and {count} more',
  },
  names: {
    title: 'Names',
    template: 'Name template',
    placeholders: 'Placeholders: {dir} {name} {ext} {year} {month} {day} {hour} {minute} {second} {millisecond} {timestamp} {uuid} {random:N} {md5} {sha256} {md5:N} {sha256:N}',
    example: 'Example',
    invalid: '{placeholder} is not a placeholder of the list below',
    hashFailed: 'Some files could not be read for their names and keep their plain names',
  },
  explain: {
    wrongKeys: 'The access key or the secret key is wrong.',
    noBucket: 'This account has no bucket of that name.',
    noPermission: 'The key has no permission for this bucket.',
    clock: "This computer's clock is off; set it right and try again.",
    noConnection: 'No connection to the service: check the network, the proxy and the account ID.',
    timeout: 'The service did not answer in time.',
    unreadable: 'The service answered with something that could not be read.',
    badAddress: 'The account ID or the bucket name cannot form an address: check them.',
    wrongRegion: 'The bucket is in another region than the one entered: check the region.',
  },
  images: {
    title: 'Images',
    note: 'Applied to JPEG, PNG and WebP pictures as they are uploaded; the original files stay as they are.',
    stripMetadata: 'Remove metadata (location, camera) without re-encoding',
    scaleDown: 'Scale down to fit',
    maxWidth: 'Maximum width',
    maxHeight: 'Maximum height',
    pixels: 'px',
    convertWebp: 'Convert to WebP',
    quality: 'Quality (1–100)',
    saved: 'saved {size}',
    failed: '{name} could not be prepared for upload: {error}',
    tooLarge: '{name}: {width} × {height} pixels, too large to prepare for upload.\nTurn the Images options off to upload it as it is.',
  },
  transfers: {
    title: 'Transfers',
    note: 'Large files go in parts, several at once. One upload keeps at most this many requests in flight, shared by its files; 1 and 1 send one request at a time.',
    connections: 'Connections per batch (1–32)',
    partsPerFile: 'Parallel parts per file (1–16)',
    autoResume: 'Resume uploads cut off by the network by themselves (for up to 30 minutes)',
  },
  keyChecks: {
    empty: 'The key is empty',
    tooLong: 'The key is longer than 1,024 bytes',
    duplicate: 'Another row has the same key: the later upload would replace the earlier',
    leadingSlash: 'The key starts with "/"',
    doubleSlash: 'The key holds "//"',
    dotSegment: 'The key holds a "." or ".." folder, which browsers drop from links',
    refused: 'Rows {rows}: a key can be neither empty nor over 1,024 bytes',
    duplicates: 'Rows {rows} share their key with another row, so the later upload would replace the earlier. Upload anyway?',
    more: 'and {count} more',
    uploadAnyway: 'Upload anyway',
    cancel: 'Cancel',
    ownPath: 'This row\'s own path: the global path does not apply to it',
  },
  links: {
    formats: { url: 'URL', markdown: 'Markdown', html: 'HTML', bbcode: 'BBCode', custom: 'Custom' },
    copyAs: 'Copy as',
    copyLink: 'Copy link',
    copyLinks: 'Copy links',
    copiedOne: '1 link copied',
    copiedMany: '{count} links copied',
    validFor: 'valid for {duration}',
    durations: { hour: '1 hour', day: '1 day', week: '7 days' },
    temporary: 'Temporary link',
    noLinks: 'No uploaded file on this page',
    settings: {
      title: 'Links',
      format: 'Link format',
      template: 'Custom format',
      templateHint: '{url}, {key}, {name} and {ext} are filled in',
      preview: 'Example',
      autoCopy: 'Copy the links when an upload ends',
      validity: 'Temporary links stay valid for',
    },
    bucketPublicUrl: 'Public URL',
    bucketTemporary: 'No public URL: links are temporary, valid for {duration}',
  },
  transfer: {
    title: 'Transfer',
    search: 'Search by key',
    actions: {
      cancel: 'Cancel',
      cancelAll: 'Cancel all',
      open: 'Open in browser',
      openFailed: 'The link could not be opened',
      delete: 'Delete from bucket',
      deleteQuestion: 'Delete {key} from bucket {bucket}? Its link stops working; this cannot be undone.',
      deleteYes: 'Delete',
      deleteNo: 'Keep',
      deleteFailed: 'Delete failed: ',
      deleted: 'Deleted from bucket',
      retry: 'Retry',
      retryFailed: 'Retry failed: ',
      retryNoSource: 'what it was sent from is no longer kept',
      notAfterRestart: 'Cannot be retried after a restart (content over 1 MiB)',
      remove: 'Remove from history',
      removeFailed: 'Remove failed: ',
      clear: 'Clear finished history',
      clearQuestion: 'Remove every finished item from the history? The objects stay in their buckets.',
      clearYes: 'Clear',
      clearNo: 'Keep',
      clearFailed: 'Clearing the history failed: ',
    },
    tabs: {
      all: 'All',
      inProgress: 'In Progress',
      completed: 'Completed',
      failed: 'Failed',
    },
    interrupted: {
      label: 'Interrupted',
      resume: 'Resume',
      discard: 'Discard',
      startOver: 'Start over',
      fileChanged: 'The file has changed since the upload was interrupted; it can only be uploaded again from the start.',
      bucketGone: 'Its bucket is no longer registered: the upload can only be discarded.',
      resumeFailed: 'Resume failed: ',
      discardFailed: 'Discard failed: ',
      kept: 'Stopped, parts kept: ',
      autoResuming: 'Skiff resumes it by itself once the service answers again.',
      gone: 'The upload no longer exists on the service; the file can only be uploaded again from the start.',
      toDiscard: 'To be discarded',
      toDiscardNote: 'Cancelled, but the service could not be told: its parts are still stored until it is discarded.',
    },
  },
  quick: {
    tray: {
      show: 'Show Skiff',
      uploadClipboard: 'Upload clipboard',
      uploadFiles: 'Upload files…',
      recent: 'Recent links',
      noRecent: 'No links yet',
      quit: 'Quit',
    },
    keptInTray: 'Skiff keeps running in the tray. Quit it from the tray menu.',
    notify: {
      uploaded: '{count} uploaded',
      uploadedCopied: '{count} uploaded, links copied',
      failed: '{failed} of {total} failed',
    },
    emptyClipboard: 'Nothing to upload on the clipboard',
    dropped: '{count} added to the Upload queue',
    openUpload: 'Open Upload',
    settings: {
      title: 'Tray and shortcut',
      keepInTray: 'Keep running in the tray when the window is closed',
      noTray: 'No system tray here: closing the window quits Skiff',
      shortcut: 'Upload the clipboard with a global shortcut',
      keys: 'Shortcut',
      keysHint: 'Click the field, then press the keys',
      taken: 'Another program already uses {keys}; choose other keys',
      unavailable: 'Global shortcuts are not available on this desktop',
      invalid: '{keys} cannot be a global shortcut: use Ctrl, Alt, Shift or Super with a letter, digit or F-key',
      notifications: 'Notify when an upload ends while the window is hidden or in the background',
    },
  },
  providers: {
    label: 'Service',
    names: { r2: 'Cloudflare R2', aws: 'Amazon S3', other: 'Other S3-compatible' },
    titles: { aws: 'Add Amazon S3 Bucket', other: 'Add S3-compatible Bucket' },
    guides: { aws: awsGuide, other: otherGuide },
    awsRegionHint: "The bucket's region, such as eu-west-2",
    regionHint: 'Empty: us-east-1',
    invalidRegion: 'A region is lower-case letters, digits and hyphens, such as eu-west-2',
    endpointHint: "The service's S3 address, such as https://s3.eu-central-003.backblazeb2.com",
    invalidEndpoint: 'The endpoint must be an http or https address without "?" or "#"',
    pathStyle: 'Path-style addressing (the bucket in the path, as MinIO wants it)',
    duplicate: 'Bucket {bucket} at this address is already registered',
    endpoint: 'Endpoint',
    publicUrlHint: "A custom domain or CDN address in front of the bucket",
    deleteQuestion: 'Remove bucket {bucket} ({endpoint}) from Skiff? Its objects stay in the bucket.',
  },
  proxy: {
    title: 'Proxy',
    system: 'System proxy',
    none: 'No proxy',
    manual: 'Manual',
    address: 'Proxy address',
    hint: 'http://host:port; an IPv6 address goes in brackets, such as http://[::1]:3128',
    invalid: 'The proxy must be http://host:port, such as http://127.0.0.1:7890',
    save: 'Save',
    saved: 'Proxy saved',
  },
  browse: {
    title: 'Browse',
    bucket: 'Bucket',
    top: 'All files',
    path: 'Folder path',
    filter: 'Filter the loaded names',
    name: 'Name',
    size: 'Size',
    modified: 'Modified',
    folder: 'Folder',
    loading: 'Loading…',
    more: 'Load more',
    empty: 'This folder is empty',
    noMatch: 'No loaded name contains “{filter}”',
    listFailed: 'The bucket could not be listed: ',
    retry: 'Try again',
    refresh: 'Refresh',
    selected: '{count} selected',
    selectAll: 'Select all',
    select: 'Select {name}',
    copyLink: 'Copy link',
    open: 'Open',
    preview: 'Preview',
    download: 'Download',
    rename: 'Rename or move',
    delete: 'Delete',
    newFolder: 'New folder',
    upload: 'Upload here',
    renameTitle: 'New name, or a path from the top of the bucket to move it',
    newFolderTitle: 'Name of the new folder',
    invalidName: 'A name cannot be empty, start or end with “/”, or hold “.” or “..” as a folder',
    ok: 'OK',
    cancel: 'Cancel',
    deleteOne: 'Delete “{key}” from {bucket}? This cannot be undone.',
    deleteMany: 'Delete {count} objects from {bucket}? This cannot be undone.',
    deleteYes: 'Delete',
    deleted: '{count} objects deleted',
    deleteFailed: '{count} objects could not be deleted, such as {key}: {error}',
    renameFailed: '{key} could not be copied to its new name: {error}',
    folderFailed: 'The folder could not be made: ',
    downloadStarted: '{count} files are downloading; see Transfer',
    downloadFailed: 'The download could not start: ',
    uploading: '{count} files are uploading to {folder}',
    previewFailed: 'No preview: ',
    previewNone: 'No preview for this kind of file, or it is too large',
    openFailed: 'The link could not be made',
    downloads: 'Downloads',
    clearDownloads: 'Clear finished downloads',
    downloadStates: { waiting: 'Waiting', running: 'Downloading', success: 'Saved', cancelled: 'Cancelled', error: 'Failed' },
  },
  about: {
    title: 'About Skiff',
    version: 'Version',
    license: 'License',
    licenseNote: 'Skiff is free software: you can read and share its source under the GNU General Public License, version 3 or later.',
    components: 'Third-party components ({count})',
    name: 'Name',
    kind: 'Part of',
    kinds: { debian: 'Linux package', vcpkg: 'Windows build', npm: 'Pages' },
  },
};

/** The shape both tables share. */
export type Texts = typeof en;
