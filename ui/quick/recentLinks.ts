// The last links uploaded, newest first, for the tray menu: each in the link
// format chosen in Settings, sent again whenever that choice changes. At start
// the list is filled from the history, behind whatever this session sent.
import { effect } from '@preact/signals';
import type { UploadPress } from '../frame/sent';
import { type LinkDeps, linkOf, linkSettings } from '../links/copy';
import { formatLink } from '../links/formats';
import type { LinkSource } from '../links/copy';
import { bucketOfRecord } from '../links/objectLink';
import type { BucketRecord, HistoryRecord } from '../state/types';

export const RECENT_LINKS = 5;

export interface RecentLink {
  label: string;
  text: string;
}

export interface RecentLinks {
  /** The items of a press that went up, the last of the press first. */
  add(press: UploadPress): void;
  /** Adds the newest uploads of `history` (newest first) behind those already listed. */
  seed(history: readonly HistoryRecord[], buckets: readonly BucketRecord[]): void;
  /** Sends the list now and on every change of the link format; returns its stop. */
  start(): () => void;
}

export function createRecentLinks(deps: Pick<LinkDeps, 'state' | 'presign'>, send: (links: RecentLink[]) => void): RecentLinks {
  let recent: LinkSource[] = [];

  const publish = async () => {
    const settings = linkSettings(deps.state);
    const made = await Promise.all(
      recent.map((source) =>
        linkOf(source, deps.presign, settings.validity).then(
          (link) => ({ label: source.key, text: formatLink(settings.format, link.url, source.key, settings.template) }),
          (err: unknown) => {
            console.error(`skiff: no link for ${source.key}`, err);
            return null;
          },
        ),
      ),
    );
    send(made.filter((link) => link !== null));
  };

  const sameObject = (a: LinkSource, b: LinkSource) => a.key === b.key && a.bucket?.id === b.bucket?.id;

  return {
    seed(history, buckets) {
      const older = history
        .filter((record) => record.status === 'success' && !record.deleted)
        .map((record) => ({ key: record.filename, bucket: bucketOfRecord(record, buckets), recordedUrl: record.url }))
        .filter((source) => !recent.some((listed) => sameObject(listed, source)));
      if (older.length === 0 || recent.length >= RECENT_LINKS) return;
      recent = [...recent, ...older].slice(0, RECENT_LINKS);
      void publish();
    },
    add(press) {
      const sources = [...press.keys]
        .filter(([id]) => press.succeeded.has(id))
        .map(([, key]) => ({ key, bucket: press.bucket, recordedUrl: '' }))
        .reverse();
      if (sources.length === 0) return;
      recent = [...sources, ...recent].slice(0, RECENT_LINKS);
      void publish();
    },
    start() {
      return effect(() => {
        // Read so that a change of format or template sends the list again.
        const { linkFormat, linkTemplate } = deps.state.appSetting.value;
        void [linkFormat, linkTemplate];
        if (recent.length > 0) void publish();
      });
    },
  };
}
