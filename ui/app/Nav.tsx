// The navigation: a column on the left from 48rem on (9rem, or 3rem with icons
// only when collapsed), a bar along the bottom edge below that.
import { ArrowsUpFromLine, CloudUpload, FolderOpen, PanelLeftClose, PanelLeftOpen, Settings } from 'lucide-preact';
import type { LucideIcon } from 'lucide-preact';
import { appState } from '../state/appState';
import { type Texts, currentTexts } from '../texts';
import { ROUTES, type Route, currentRoute } from './router';

const entries: Array<{ route: Route; Icon: LucideIcon; label: (t: Texts) => string }> = [
  { route: ROUTES.upload, Icon: CloudUpload, label: (t) => t.common.upload },
  { route: ROUTES.transfer, Icon: ArrowsUpFromLine, label: (t) => t.common.transfer },
  { route: ROUTES.browse, Icon: FolderOpen, label: (t) => t.common.browse },
  { route: ROUTES.setting, Icon: Settings, label: (t) => t.common.setting },
];

export function Nav() {
  const t = currentTexts();
  const collapsed = appState.appSetting.value.sidebarCollapsed;
  const toggleLabel = collapsed ? t.common.expand : t.common.collapse;
  const ToggleIcon = collapsed ? PanelLeftOpen : PanelLeftClose;
  return (
    <nav class="frame-nav">
      <div class="nav-toggle-row">
        <button
          type="button"
          class="nav-toggle"
          aria-label={toggleLabel}
          title={toggleLabel}
          onClick={() => appState.updateSettings({ sidebarCollapsed: !collapsed })}
        >
          <ToggleIcon size={20} aria-hidden="true" />
        </button>
      </div>
      {entries.map(({ route, Icon, label }) => {
        const current = currentRoute.value === route;
        return (
          <a
            key={route}
            class="nav-entry"
            href={`#${route}`}
            data-route={route}
            aria-current={current ? 'page' : undefined}
          >
            <Icon size={20} aria-hidden="true" />
            <span class="nav-label">{label(t)}</span>
          </a>
        );
      })}
    </nav>
  );
}
