import { describe, expect, it } from 'vitest';
import { transferLimits } from './limits';

describe('transferLimits', () => {
  it.each([
    ['nothing stored', {}, { connectionsPerBatch: 16, partsPerFile: 16 }],
    ['the lowest values', { connectionsPerBatch: 1, partsPerFile: 1 }, { connectionsPerBatch: 1, partsPerFile: 1 }],
    ['the highest values', { connectionsPerBatch: 32, partsPerFile: 16 }, { connectionsPerBatch: 32, partsPerFile: 16 }],
    ['above the ranges', { connectionsPerBatch: 33, partsPerFile: 17 }, { connectionsPerBatch: 16, partsPerFile: 16 }],
    ['zero, a fraction', { connectionsPerBatch: 0, partsPerFile: 2.5 }, { connectionsPerBatch: 16, partsPerFile: 16 }],
    ['not numbers', { connectionsPerBatch: '4', partsPerFile: null }, { connectionsPerBatch: 16, partsPerFile: 16 }],
  ])('%s', (_label, stored, limits) => {
    expect(transferLimits(stored as never)).toEqual(limits);
  });
});
