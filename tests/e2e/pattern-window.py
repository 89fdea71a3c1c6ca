#!/usr/bin/python3
"""A top-level X window with a known pattern for the capture tests, painted by
the X server itself (window backgrounds, no drawing): the window in one colour,
its top-left quarter a child window in another.

  pattern-window.py X Y WIDTH HEIGHT COLOUR QUARTER_COLOUR   (colours as 0xRRGGBB)

Prints "shown ID" once mapped, then stays until stdin closes.
"""
import ctypes
import ctypes.util
import sys


def main(x, y, width, height, colour, quarter):
    x11 = ctypes.CDLL(ctypes.util.find_library('X11'))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                        ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
    x11.XCreateSimpleWindow.restype = ctypes.c_ulong
    for name in ('XMapWindow', 'XMapSubwindows'):
        getattr(x11, name).argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit('no X display')
    x, y, width, height = int(x), int(y), int(width), int(height)
    window = x11.XCreateSimpleWindow(display, x11.XDefaultRootWindow(display), x, y, width, height, 0, 0, int(colour, 16))
    x11.XCreateSimpleWindow(display, window, 0, 0, width // 2, height // 2, 0, 0, int(quarter, 16))
    x11.XMapSubwindows(display, window)
    x11.XMapWindow(display, window)
    x11.XSync(display, 0)
    print('shown', window, flush=True)
    sys.stdin.read()


if __name__ == '__main__':
    main(*sys.argv[1:])
