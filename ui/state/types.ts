// The shapes the pages keep and store: queue items, progress payloads as the
// engine sends them, the three stored records and the journal's interrupted uploads.
import type { LinkFormat } from './linkFormats';

/** Where an upload item's bytes come from: a local file, or content held in memory. */
export type FileSource = { filePath: string } | { fileContent: string };

/** One entry of the upload queue. */
export interface UploadItem {
  /** Identity in the queue, in the engine's events (`fileId`) and in the history table. */
  id: string;
  type: 'file' | 'text' | 'image';
  source: FileSource;
  /** Object name below the prefix; may itself contain "/". */
  remoteFilename: string;
  /** Folder part of the object key; the empty string means none. */
  remoteFilenamePrefix: string;
}

export interface UploadingStatus {
  uploading: {
    progress: number;
    bytesUploaded: number;
    totalBytes: number;
    /** null when the engine could not compute a finite speed. */
    speed: number | null;
  };
}

export interface ErrorStatus {
  /** `resumable`: the failure may pass and the engine kept the multipart upload for Resume. */
  error: { message: string; code: string; resumable?: boolean };
}

/** Every form but `uploading` ends the item, also any other value a newer engine might send. */
export type UploadStatus = 'success' | 'cancelled' | UploadingStatus | ErrorStatus;

/** Payload of the `upload-progress` event. */
export interface UploadProgress {
  fileId: string;
  filename: string;
  url: string;
  status: UploadStatus;
  /** Whole seconds since the Unix epoch. */
  timestamp: number;
  /** The bucket record the item was sent to; added by the pages, absent on records from before. */
  bucketId?: number;
  /** Its object was deleted from the bucket from the Transfer screen; the record stays. */
  deleted?: boolean;
  /**
   * Bytes the picture lost on its way out (metadata removed, scaled down or
   * converted): the original's size less the size sent. Added by the pages,
   * only for pictures they prepared.
   */
  savedBytes?: number;
  /**
   * An animation sent with all its frames: the picture options left out of it
   * ("stripMetadata", "scale", "webp", "compress", "watermark"). Added by the
   * pages, only for such pictures.
   */
  animationNotApplied?: string[];
  /**
   * Whether the item can be sent again from its source: "kept" beside the
   * record (a file's path, or content of at most 1 MiB), or "session" (larger
   * content, held only until Skiff quits). Added by the pages; absent on
   * records from before, which offer no Retry.
   */
  retry?: 'kept' | 'session';
}

/** What an item was sent from, kept so that it can be sent again. */
export interface RetrySource {
  type: UploadItem['type'];
  source: FileSource;
}

/** A finished item as the `history` table keeps it: its final payload, as received. */
export type HistoryRecord = UploadProgress;

/** A multipart upload the shell's journal recorded and that has not ended, table `uploads`. */
export interface InterruptedUpload {
  fileId: string;
  /** The bucket record it was sent to; null when the call named none. */
  bucketId: number | null;
  key: string;
  path: string;
  size: number;
  /** The file's modification time when the upload began, nanoseconds since the epoch, as decimal text. */
  modified: string;
  partSize: number;
  /**
   * Null while the service has not answered the upload's creation: the engine writes the record before
   * it asks. Left so, the creation was never answered (a kill, a lost answer); such a record is no
   * upload to resume, only uploads that its creation may have opened to abort.
   */
  uploadId: string | null;
  /** Milliseconds since the Unix epoch just before the creation was asked for; absent on older records. */
  intended?: number;
  /** Whole seconds since the Unix epoch at which the upload began. */
  timestamp: number;
  /** The parts the service confirmed, as far as the journal got to write them. */
  parts: Array<{ partNumber: number; etag: string }>;
  /** Its abort did not reach the service: it is only to be discarded. Absent on records to resume. */
  discard?: boolean;
}

/** A registered bucket, table `buckets`. */
export interface BucketRecord {
  /** Absent on a new record until the store assigns it. */
  id?: number;
  type: 'r2';
  bucketName: string;
  accountId: string;
  accessKey: string;
  secretKey: string;
  /** The public URL links start with (a custom domain or an r2.dev address); the empty string when there is none. */
  customDomain: string;
  /** The S3 API URL the name and account were taken from; the empty string when typed in. */
  s3Api: string;
  /**
   * Set by the store on a read: the saved secret key no longer opens (its master
   * key was damaged or lost), so `secretKey` is empty and must be entered again.
   */
  secretKeyUnreadable?: true;
  /** This bucket's own name template; absent or empty: the one in Settings. */
  nameTemplate?: string;
  /** The service that holds the bucket; absent on records from before: Cloudflare R2. */
  provider?: 'r2' | 'aws' | 'other';
  /** Amazon S3 and other services: the region requests are signed for. */
  region?: string;
  /** Other services: their S3 endpoint, such as https://s3.eu-central-003.backblazeb2.com. */
  endpointUrl?: string;
  /** Other services: the bucket always as the first path segment, never in the host name. */
  pathStyle?: boolean;
}

/** The persisted settings, `appSetting` of `appState`. */
export interface AppSetting {
  sidebarCollapsed: boolean;
  /** "en" for English; any other value shows Chinese. */
  locale: string;
  defaultBucketId?: number;
  /** How links are copied. */
  linkFormat: LinkFormat;
  /** The "custom" format: {url}, {key}, {name} and {ext} are filled in. */
  linkTemplate: string;
  /** The links of an Upload press go to the clipboard when its last item ends. */
  autoCopyLinks: boolean;
  /** Seconds a temporary (presigned) link stays valid. */
  presignValidity: number;
  /** How new queue items are named, unless their bucket has a template of its own. */
  nameTemplate: string;
  /** Pictures lose their EXIF, XMP and IPTC metadata before upload (not encoded again). */
  imageStripMetadata: boolean;
  /** Pictures larger than imageMaxWidth × imageMaxHeight are scaled down to fit. */
  imageScaleDown: boolean;
  imageMaxWidth: number;
  imageMaxHeight: number;
  /** Pictures are converted to WebP at imageWebpQuality (1–100). */
  imageConvertWebp: boolean;
  imageWebpQuality: number;
  /** JPEGs are encoded again at imageJpegQuality and PNGs compressed as imagePngMode says; the smaller file goes. */
  imageCompress: boolean;
  imageJpegQuality: number;
  /** PNGs kept pixel for pixel, or reduced to a palette of at most 256 colours (screenshots). */
  imagePngMode: 'lossless' | 'palette';
  /** HEIC, HEIF and AVIF pictures are sent as imageHeifFormat. */
  imageConvertHeif: boolean;
  imageHeifFormat: 'jpg' | 'webp';
  /** A text or a picture (PNG) drawn over pictures before they are compressed. */
  watermarkKind: 'off' | 'text' | 'picture';
  watermarkText: string;
  /** Pixels of the picture sent. */
  watermarkFontSize: number;
  /** #rrggbb */
  watermarkColour: string;
  /** Percent, 0–100. */
  watermarkOpacity: number;
  watermarkPicture: string;
  /** Percent of the picture's width the watermark picture takes. */
  watermarkShare: number;
  watermarkPlace: WatermarkPlace;
  watermarkMargin: number;
  /** Pictures narrower or lower than this many pixels get no watermark. */
  watermarkMinSize: number;
  /** Closing the window hides it while a tray icon is shown; Quit is in the tray menu. */
  keepInTray: boolean;
  /** The one-off notice that Skiff keeps running in the tray has been shown. */
  trayNoticeShown: boolean;
  /** The global shortcut that uploads the clipboard is registered. */
  quickShortcutEnabled: boolean;
  /** Its keys, in Qt's portable form ("Ctrl+Alt+U"). */
  quickShortcut: string;
  /** A desktop notification when an Upload press ends while the window is hidden or in the background. */
  notifyBatches: boolean;
  /** How requests reach the services: the system's proxy, none, or `proxyUrl`. */
  proxyMode: 'system' | 'none' | 'manual';
  /** The manual proxy, http://host:port as checked when it was saved; empty when none was. */
  proxyUrl: string;
  /** Requests one upload press keeps in flight at most (1–32). */
  connectionsPerBatch: number;
  /** Of those, how many one file's parts may take at once (1–16; 16: as many as are free). */
  partsPerFile: number;
  /** Uploads kept after a failure that may pass are resumed by themselves for a while. */
  autoResume: boolean;
  /** The local upload server for editors and scripts listens on 127.0.0.1:uploadServerPort. */
  uploadServerEnabled: boolean;
  uploadServerPort: number;
  /** What every request to the server carries; made at the first start of a version that needs it. */
  uploadServerToken: string;
  /** Token-less requests from programs of the user who runs Skiff are taken too (absent: off). */
  uploadServerSameUser: boolean;
  /** The largest form upload the server takes, in MiB. */
  uploadServerFormLimitMiB: number;
  /** Folders whose new files go up by themselves; absent on settings from before: none. */
  watchedFolders?: WatchedFolder[];
  /** The global shortcut that captures a region is registered (absent: on). */
  captureShortcutEnabled?: boolean;
  /** Its keys, in Qt's portable form (absent: "Ctrl+Alt+S"). */
  captureShortcut?: string;
  /** How captures are named (absent: "shots/{year}-{month}-{day}_{hour}{minute}{second}.png"). */
  captureNameTemplate?: string;
  /** The mark-up editor opens between the capture and its upload (absent: off). */
  captureEditBeforeUpload?: boolean;
  /** A folder where each capture is also kept as a PNG (absent or empty: none). */
  captureCopyFolder?: string;
}

/** A watched folder: its new and changed files go to its bucket, named by its template. */
export interface WatchedFolder {
  /** Absolute path, as the folder dialog gave it. */
  path: string;
  bucketId: number;
  /** Its own name template; empty: the bucket's or the one in Settings. */
  template: string;
  /** What symbolic links in it point to goes too (absent: off, only its own regular files go). */
  followLinks?: boolean;
}

export type WatermarkPlace = 'top-left' | 'top-right' | 'bottom-left' | 'bottom-right' | 'centre';

/** Record 1 of the `appSettings` table. */
export type SettingsRecord = { id: 1 } & AppSetting;

export interface SelectedBucket {
  value: BucketRecord;
  label: string;
}
