// The Transfer screen's word on watched folders that wait for their bucket.
import { currentTexts } from '../texts';
import type { WatchStatus } from './watch';

export function WatchNotices({ status }: { status: WatchStatus }) {
  const paused = [...status.paused.value];
  if (paused.length === 0) return null;
  const t = currentTexts().watch;
  return (
    <div class="watch-notices" role="status">
      {paused.map(([folder, bucket]) => (
        <p key={folder} class="watch-paused">
          {t.pausedTransfer.replace('{folder}', folder).replace('{bucket}', bucket)}
        </p>
      ))}
    </div>
  );
}
