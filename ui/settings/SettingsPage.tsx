// The Settings screen (route "/setting"): the heading, the language panel and
// the Buckets, Links, Names, Images, Transfers, Tray and shortcut, Proxy and About sections. Its list and dialog state
// start fresh at every opening.
import { useEffect, useState } from 'preact/hooks';
import { invoke } from '../bridge';
import { appState } from '../state/appState';
import { serviceArgs } from '../state/provider';
import { db } from '../state/store';
import { currentTexts } from '../texts';
import { AboutPanel } from './AboutPanel';
import { BucketDialog } from './BucketDialog';
import type { CheckResult } from './explain';
import { BucketsPanel } from './BucketsPanel';
import { createBucketsSection } from './buckets';
import { ImagesPanel } from './ImagesPanel';
import { WatermarkPanel } from './WatermarkPanel';
import { LanguageSelect } from './LanguageSelect';
import { LinksPanel } from './LinksPanel';
import { NamesPanel } from './NamesPanel';
import { QuickPanel } from './QuickPanel';
import { ProxyPanel } from './ProxyPanel';
import { TransfersPanel } from './TransfersPanel';
import './settings.css';

export function SettingsPage() {
  const t = currentTexts();
  const [section] = useState(() =>
    createBucketsSection({
      db,
      state: appState,
      ping: (record) => invoke('r2_ping', { ...record, ...serviceArgs(record) }),
      check: (record) => invoke<CheckResult>('r2_check', { ...record, ...serviceArgs(record) }),
      texts: () => currentTexts(),
      dialog: (s) => <BucketDialog section={s} />,
    }),
  );
  useEffect(() => {
    void section.refresh();
    return () => section.dispose();
  }, [section]);

  return (
    <section class="page settings-page">
      <h1>{t.common.setting}</h1>
      <div class="panel language-panel">
        <span id="language-label" class="language-label">
          {t.settings.language}
        </span>
        <LanguageSelect labelledBy="language-label" />
      </div>
      <BucketsPanel section={section} />
      <LinksPanel />
      <NamesPanel />
      <ImagesPanel />
      <WatermarkPanel />
      <TransfersPanel />
      <QuickPanel />
      <ProxyPanel />
      <AboutPanel />
    </section>
  );
}
