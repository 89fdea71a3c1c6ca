// Plain explanations for rows that failed with one of the engine's vague
// texts: one r2_check of the row's bucket (at most one per bucket at a time),
// its answer shared by every such row of that bucket while the screen is open.
import { type Signal, signal } from '@preact/signals';
import type { CheckResult } from './explain';
import type { BucketRecord, HistoryRecord } from '../state/types';

/** The engine's texts that say nothing a person can act on; its texts themselves never change. */
export const VAGUE_ERRORS: ReadonlySet<string> = new Set(['service error', 'dispatch failure', 'request has timed out']);

export function needsExplaining(record: HistoryRecord): boolean {
  const { status } = record;
  return typeof status === 'object' && status !== null && 'error' in status && VAGUE_ERRORS.has(status.error.message);
}

export interface BucketChecks {
  /** Asks once for the bucket, unless a check of it runs or has answered. */
  ask(bucket: BucketRecord): void;
  /** The bucket's answer, when there is one; a signal read, so rows follow it. */
  answerOf(bucket: BucketRecord): CheckResult | undefined;
}

const bucketKey = (bucket: BucketRecord) => `${bucket.accountId}\n${bucket.bucketName}`;

export function createBucketChecks(
  check: (bucket: BucketRecord) => Promise<CheckResult>,
  log: (...args: unknown[]) => void = console.error,
): BucketChecks {
  const answers: Signal<ReadonlyMap<string, CheckResult>> = signal(new Map());
  const asked = new Set<string>();
  return {
    ask(bucket) {
      const key = bucketKey(bucket);
      if (asked.has(key)) return;
      asked.add(key);
      check(bucket).then(
        (result) => (answers.value = new Map(answers.peek()).set(key, result)),
        (err: unknown) => {
          // Nothing to show; a later row may ask again.
          asked.delete(key);
          log(`skiff: r2_check of ${bucket.bucketName} failed`, err);
        },
      );
    },
    answerOf: (bucket) => answers.value.get(bucketKey(bucket)),
  };
}
