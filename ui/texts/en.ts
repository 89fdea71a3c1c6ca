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
  },
  transfers: {
    title: 'Transfers',
    note: 'Large files go in parts, several at once. One upload keeps at most this many requests in flight, shared by its files; 1 and 1 send one request at a time.',
    connections: 'Connections per batch (1–32)',
    partsPerFile: 'Parallel parts per file (1–16)',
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
    },
    tabs: {
      all: 'All',
      inProgress: 'In Progress',
      completed: 'Completed',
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
    },
  },
};

/** The shape both tables share. */
export type Texts = typeof en;
