import { describe, expect, it } from 'vitest';
import { createAppState } from '../state/appState';
import { fakeEvents } from '../testing/fakes';
import { listenDragEnd, listenDragEnter } from './drag';

function setUp() {
  const state = createAppState();
  const events = fakeEvents();
  listenDragEnd(events.listen, state);
  listenDragEnter(events.listen, state);
  return { state, ...events };
}

describe('drag notifications', () => {
  it('shows the overlay while files are over the window and records the drop', () => {
    const { state, emit } = setUp();
    emit('drag-enter', { paths: ['/home/me/a.txt'] });
    expect(state.drag.isDragging.value).toBe(true);
    expect(state.drag.paths.value).toEqual([]);
    emit('drag-drop', { paths: ['/home/me/a.txt', '/home/me/照片'] });
    expect(state.drag.isDragging.value).toBe(false);
    expect(state.drag.paths.value).toEqual(['/home/me/a.txt', '/home/me/照片']);
  });

  it('adds nothing for a drag that enters and leaves', () => {
    const { state, emit } = setUp();
    emit('drag-enter', { paths: ['/tmp/x'] });
    emit('drag-leave', {});
    expect(state.drag.isDragging.value).toBe(false);
    expect(state.drag.paths.value).toEqual([]);
  });

  it.each([[{}], [null], [{ paths: 'not a list' }], [{ paths: [] }]])('counts a drop of %j as an empty drop', (payload) => {
    const { state, emit } = setUp();
    state.setDroppedPaths(['/left/over']);
    emit('drag-enter', {});
    emit('drag-drop', payload);
    expect(state.drag.isDragging.value).toBe(false);
    expect(state.drag.paths.value).toEqual([]);
  });
});
