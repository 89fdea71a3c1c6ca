// The Settings screen (route "/setting"): the heading, then the list of
// sections beside their content (the sections are listed in sections.tsx).
// Its bucket list and dialog state start fresh at every opening.
import { effect } from '@preact/signals';
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import { invoke } from '../bridge';
import { appState } from '../state/appState';
import { serviceArgs } from '../state/provider';
import { db } from '../state/store';
import type { BucketRecord } from '../state/types';
import { currentTexts } from '../texts';
import { BucketDialog } from './BucketDialog';
import type { CheckResult } from '../buckets/explain';
import { createBucketsSection } from './buckets';
import { SectionList } from './SectionList';
import { SETTINGS_SECTIONS } from './sections';
// The screen's styles, each beside what it styles, in the order of the cascade.
import './settings.css';
import './LanguagePanel.css';
import './BucketsPanel.css';
import './sections.css';
import './LinksPanel.css';
import './BucketsPanel.actions.css';
import './buttons.css';
import './LanguageSelect.css';
import './BucketDialog.css';
import './guide.css';
import './NamesPanel.css';
import './ImagesPanel.css';
import './WatermarkPanel.css';
import './QuickPanel.css';
import './providers.css';
import './ProxyPanel.css';
import './AboutPanel.css';
import './WatchedFoldersPanel.css';
import './ImportView.css';
import './CapturePanel.css';

// The bucket list as the last visit read it: drawn at once on the next visit,
// so that the panels below do not move (under a click) when the list arrives.
let lastBuckets: readonly BucketRecord[] = [];

export function SettingsPage() {
  const t = currentTexts();
  const [section] = useState(() =>
    createBucketsSection({
      db,
      state: appState,
      known: lastBuckets,
      ping: (record) => invoke('r2_ping', { ...record, ...serviceArgs(record) }),
      check: (record) => invoke<CheckResult>('r2_check', { ...record, ...serviceArgs(record) }),
      texts: () => currentTexts(),
      dialog: (s) => <BucketDialog section={s} />,
    }),
  );
  useEffect(() => {
    void section.refresh();
    const keep = effect(() => void (lastBuckets = section.list.value));
    return () => {
      keep();
      section.dispose();
    };
  }, [section]);

  const content = useRef<HTMLDivElement>(null);
  const contentElement = useCallback(() => content.current, []);

  return (
    <section class="page settings-page">
      <h1>{t.common.setting}</h1>
      <div class="settings-body">
        <SectionList sections={SETTINGS_SECTIONS} content={contentElement} />
        <div class="settings-content" ref={content}>
          {SETTINGS_SECTIONS.map(({ headingId, Panel }) => (
            <Panel key={headingId} buckets={section} />
          ))}
        </div>
      </div>
    </section>
  );
}
