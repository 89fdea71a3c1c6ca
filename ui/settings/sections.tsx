// The sections of the Settings screen, in the order the list beside them
// shows. Each row names its panel and the heading the list entry points to;
// a new section is one more row here.
import type { ComponentType } from 'preact';
import type { Texts } from '../texts';
import { AboutPanel } from './AboutPanel';
import { BucketsPanel } from './BucketsPanel';
import { CapturePanel } from './CapturePanel';
import type { BucketsSection } from './buckets';
import { ImagesPanel } from './ImagesPanel';
import { IntegrationsPanel } from './IntegrationsPanel';
import { LanguagePanel } from './LanguagePanel';
import { LinksPanel } from './LinksPanel';
import { NamesPanel } from './NamesPanel';
import { ProxyPanel } from './ProxyPanel';
import { QuickPanel } from './QuickPanel';
import { TransfersPanel } from './TransfersPanel';
import { WatchedFoldersPanel } from './WatchedFoldersPanel';
import { WatermarkPanel } from './WatermarkPanel';

export interface SettingsSection {
  // The id of the panel's heading: the list scrolls to it and reads the panel's name from the same texts.
  headingId: string;
  label: (t: Texts) => string;
  Panel: ComponentType<{ buckets: BucketsSection }>;
}

export const SETTINGS_SECTIONS: SettingsSection[] = [
  { headingId: 'language-label', label: (t) => t.settings.language, Panel: LanguagePanel },
  {
    headingId: 'buckets-heading',
    label: (t) => t.settings.buckets,
    Panel: ({ buckets }) => <BucketsPanel section={buckets} />,
  },
  { headingId: 'links-heading', label: (t) => t.links.settings.title, Panel: LinksPanel },
  { headingId: 'names-heading', label: (t) => t.names.title, Panel: NamesPanel },
  { headingId: 'images-heading', label: (t) => t.images.title, Panel: ImagesPanel },
  { headingId: 'watermark-heading', label: (t) => t.watermark.title, Panel: WatermarkPanel },
  { headingId: 'transfers-heading', label: (t) => t.transfers.title, Panel: TransfersPanel },
  { headingId: 'quick-heading', label: (t) => t.quick.settings.title, Panel: QuickPanel },
  { headingId: 'capture-heading', label: (t) => t.capture.settings.title, Panel: CapturePanel },
  { headingId: 'integrations-heading', label: (t) => t.server.title, Panel: IntegrationsPanel },
  { headingId: 'watched-heading', label: (t) => t.watch.title, Panel: WatchedFoldersPanel },
  { headingId: 'proxy-heading', label: (t) => t.proxy.title, Panel: ProxyPanel },
  { headingId: 'about-heading', label: (t) => t.about.title, Panel: AboutPanel },
];
