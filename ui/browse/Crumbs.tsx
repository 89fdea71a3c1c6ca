// The path of the folder shown, each folder above it a button back to it.
import { ChevronRight } from 'lucide-preact';
import type { BucketRecord } from '../state/types';
import { currentTexts } from '../texts';
import { openFolder } from './browsing';
import type { ListingView } from './listing';
import { crumbsOf } from './paths';

export function Crumbs({ bucket, view }: { bucket: BucketRecord; view: ListingView }) {
  const t = currentTexts().browse;
  return (
    <nav class="browse-crumbs" aria-label={t.path}>
      <button type="button" class="browse-crumb" data-prefix="" aria-current={view.prefix === '' ? 'location' : undefined} onClick={() => void openFolder(bucket, '')}>
        {t.top}
      </button>
      {crumbsOf(view.prefix).map((crumb) => (
        <span class="browse-crumb-step" key={crumb.prefix}>
          <ChevronRight size={14} aria-hidden="true" />
          <button
            type="button"
            class="browse-crumb"
            data-prefix={crumb.prefix}
            aria-current={crumb.prefix === view.prefix ? 'location' : undefined}
            onClick={() => void openFolder(bucket, crumb.prefix)}
          >
            {crumb.label}
          </button>
        </span>
      ))}
    </nav>
  );
}
