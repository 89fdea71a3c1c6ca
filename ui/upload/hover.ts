// When the preview card is open: 100 ms after the pointer comes to rest on
// the button (or it takes focus), until 100 ms after the pointer has left
// both the button and the card (or the button lost focus).

export const HOVER_DELAY_MS = 100;

export interface HoverIntent {
  /** The pointer entered the button or the card, or the button took focus. */
  enter(): void;
  /** The pointer left the button or the card, or the button lost focus. */
  leave(): void;
  /** Escape, a click elsewhere: closed at once. */
  closeNow(): void;
  dispose(): void;
}

/** `setOpen` is called when the state should change; a quick leave and return changes nothing. */
export function hoverIntent(isOpen: () => boolean, setOpen: (open: boolean) => void, delay = HOVER_DELAY_MS): HoverIntent {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const settle = (open: boolean) => {
    clearTimeout(timer);
    timer = setTimeout(() => {
      timer = undefined;
      if (isOpen() !== open) setOpen(open);
    }, delay);
  };
  return {
    enter: () => settle(true),
    leave: () => settle(false),
    closeNow: () => {
      clearTimeout(timer);
      if (isOpen()) setOpen(false);
    },
    dispose: () => clearTimeout(timer),
  };
}
