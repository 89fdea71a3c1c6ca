// The bucket the Browse screen shows, chosen from the stored ones; a warning
// instead where there is none.
import type { BucketRecord } from '../state/types';
import { currentTexts } from '../texts';
import { openFolder } from './browsing';

export function BucketSelector({ list, bucket }: { list: BucketRecord[] | null; bucket: BucketRecord | null }) {
  const texts = currentTexts();
  const t = texts.browse;
  return list !== null && list.length === 0 ? (
    <div class="bucket-warning" role="alert">
      {texts.common.noBucketWarning}
    </div>
  ) : (
    <div class="bucket-selector">
      <label for="browse-bucket">{t.bucket}</label>
      <select
        id="browse-bucket"
        class="field"
        value={bucket?.id === undefined ? '' : String(bucket.id)}
        onChange={(e) => {
          const record = list?.find((r) => String(r.id) === e.currentTarget.value);
          if (record) void openFolder(record, '');
        }}
      >
        {!bucket && <option value="" disabled />}
        {(list ?? []).map((record) => (
          <option key={record.id} value={String(record.id)}>
            {record.bucketName}
          </option>
        ))}
      </select>
    </div>
  );
}
