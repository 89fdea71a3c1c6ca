// The Buckets section: header with "Add New Bucket", then one row per bucket.
import { appState } from '../state/appState';
import { currentTexts } from '../texts';
import { confirm } from '../frame/confirm';
import { durationText, linkSettings } from '../links/copy';
import { publicUrlOf } from '../links/objectLink';
import { endpointText, providerOf } from '../state/provider';
import type { BucketRecord } from '../state/types';
import type { BucketsSection } from './buckets';

/** Where the bucket's links lead: its public URL, or temporary links and how long they open. */
function BucketLinks({ bucket }: { bucket: BucketRecord }) {
  const t = currentTexts();
  const publicUrl = publicUrlOf(bucket);
  if (publicUrl !== '')
    return (
      <div class="bucket-line bucket-links" title={publicUrl}>
        {t.links.bucketPublicUrl}: {publicUrl}
      </div>
    );
  const { validity } = linkSettings(appState);
  return (
    <div class="bucket-line bucket-links temporary">
      {t.links.bucketTemporary.replace('{duration}', durationText(validity, t))}
    </div>
  );
}

/** Where the bucket is: R2's account ID as before, or another service's endpoint and region. */
function BucketPlace({ bucket }: { bucket: BucketRecord }) {
  const t = currentTexts();
  if (providerOf(bucket) === 'r2')
    return (
      <div class="bucket-line bucket-account">
        {t.settings.bucketDetails.accountId}: {bucket.accountId}
      </div>
    );
  return (
    <div class="bucket-line bucket-endpoint" title={endpointText(bucket)}>
      {t.providers.endpoint}: {endpointText(bucket)}
    </div>
  );
}

/** Deleting a bucket from Skiff asks first; its objects stay where they are. */
async function askToRemove(section: BucketsSection, bucket: BucketRecord) {
  if (bucket.id === undefined) return;
  const texts = currentTexts();
  const t = texts.settings;
  const text =
    providerOf(bucket) === 'r2'
      ? t.deleteQuestion.replace('{bucket}', bucket.bucketName).replace('{account}', bucket.accountId)
      : texts.providers.deleteQuestion.replace('{bucket}', bucket.bucketName).replace('{endpoint}', endpointText(bucket));
  if (await confirm(appState, { text, yes: t.deleteYes, no: t.deleteNo })) await section.remove(bucket.id);
}

export function BucketsPanel({ section }: { section: BucketsSection }) {
  const t = currentTexts();
  const defaultId = appState.appSetting.value.defaultBucketId;
  const secretsLost = section.list.value.some((bucket) => bucket.secretKeyUnreadable);
  return (
    <section class={secretsLost ? 'panel buckets-panel with-notice' : 'panel buckets-panel'} aria-labelledby="buckets-heading">
      <div class="panel-header">
        <h2 id="buckets-heading">{t.settings.buckets}</h2>
        <button type="button" class="button primary buckets-add" onClick={() => section.open()}>
          {t.addBucket.addNew}
        </button>
      </div>
      {secretsLost && (
        <p class="secrets-lost" role="alert">
          {t.settings.secretsLost}
        </p>
      )}
      <ul class="bucket-list">
        {section.list.value.map((bucket) => (
          <li key={bucket.id} class="bucket-row" data-id={bucket.id}>
            <div class="bucket-text">
              <span class={`bucket-provider ${providerOf(bucket)}`}>{t.providers.names[providerOf(bucket)]}</span>
              <div class="bucket-line bucket-name">
                {t.settings.bucketDetails.bucket}: {bucket.bucketName}
              </div>
              <BucketPlace bucket={bucket} />
              <BucketLinks bucket={bucket} />
              {bucket.secretKeyUnreadable && (
                <div class="bucket-line bucket-secret-missing">{t.settings.secretMissing}</div>
              )}
            </div>
            <div class="bucket-actions">
              {bucket.id === defaultId ? (
                <span class="bucket-default">{t.settings.defaultBucket}</span>
              ) : (
                <button
                  type="button"
                  class="button bucket-set-default"
                  onClick={() => bucket.id !== undefined && section.setDefault(bucket.id)}
                >
                  {t.settings.setDefault}
                </button>
              )}
              <button
                type="button"
                class="button bucket-edit"
                onClick={() => bucket.id !== undefined && section.open(bucket.id)}
              >
                Edit
              </button>
              <button
                type="button"
                class="button danger bucket-delete"
                onClick={() => void askToRemove(section, bucket)}
              >
                {t.common.delete}
              </button>
            </div>
          </li>
        ))}
      </ul>
    </section>
  );
}
