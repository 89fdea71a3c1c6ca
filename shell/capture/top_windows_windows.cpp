// Windows: the visible, not minimised top-level windows in Z order (EnumWindows
// goes top-most first), each with its frame as drawn (DWM's extended frame
// bounds, without the invisible resize border), cloaked ones left out.
#include <windows.h>
#include <dwmapi.h>

#include <QGuiApplication>

#include "capture/top_windows.hpp"

namespace skiff::capture {
namespace {

BOOL CALLBACK addWindow(HWND window, LPARAM list) {
    if (!IsWindowVisible(window) || IsIconic(window)) return TRUE;
    DWORD cloaked = 0;
    if (SUCCEEDED(DwmGetWindowAttribute(window, DWMWA_CLOAKED, &cloaked, sizeof cloaked)) && cloaked) return TRUE;
    RECT bounds{};
    if (FAILED(DwmGetWindowAttribute(window, DWMWA_EXTENDED_FRAME_BOUNDS, &bounds, sizeof bounds)) &&
        !GetWindowRect(window, &bounds))
        return TRUE;
    if (bounds.right - bounds.left <= 1 || bounds.bottom - bounds.top <= 1) return TRUE;
    const qreal scale = qGuiApp->devicePixelRatio();
    reinterpret_cast<QList<QRect>*>(list)->append(QRect(qRound(bounds.left / scale), qRound(bounds.top / scale),
                                                        qRound((bounds.right - bounds.left) / scale),
                                                        qRound((bounds.bottom - bounds.top) / scale)));
    return TRUE;
}

}  // namespace

QList<QRect> topWindows() {
    QList<QRect> rects;
    EnumWindows(addWindow, reinterpret_cast<LPARAM>(&rects));
    return rects;
}

}  // namespace skiff::capture
