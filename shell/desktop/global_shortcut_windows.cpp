// The global shortcut on Windows: RegisterHotKey for the whole session; the
// WM_HOTKEY message reaches Qt's native event filter. A chord another program
// registered first fails with ERROR_HOTKEY_ALREADY_REGISTERED.
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include <windows.h>

#include "desktop/global_shortcut.hpp"

namespace skiff::shell {
namespace {

constexpr int kHotKeyId = 0x5b1f;

// Windows uses the ASCII codes of capitals and digits as their virtual keys, and numbers F1 to F24
// in a row: Key_C gives 'A' + 2, which is 'C', and Key_F5 gives VK_F1 + 4.
std::optional<UINT> virtualKeyOf(Qt::Key key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + (key - Qt::Key_0);
    if (key == Qt::Key_Space) return VK_SPACE;
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + (key - Qt::Key_F1);
    if (key == Qt::Key_Print) return VK_SNAPSHOT;
    return std::nullopt;
}

class WindowsShortcut final : public GlobalShortcut, public QAbstractNativeEventFilter {
public:
    explicit WindowsShortcut(QObject* parent) : GlobalShortcut(parent) {
        // The hot key is registered without a window, so its message goes to the thread's queue
        // and is seen here, in the application-wide filter.
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    ~WindowsShortcut() override {
        QCoreApplication::instance()->removeNativeEventFilter(this);
        clear();
    }

    Outcome set(const QKeySequence& keys) override {
        // The old chord is released before the new one is checked, so an invalid sequence also
        // leaves nothing registered.
        clear();
        const std::optional<Chord> chord = chordOf(keys);
        const std::optional<UINT> key = chord ? virtualKeyOf(chord->key) : std::nullopt;
        // key has a value only when chord has one, which is why chord can be dereferenced from
        // here on.
        if (!key) return Outcome::Invalid;
        // With MOD_NOREPEAT, holding the keys down gives one activation instead of a stream of
        // them.
        UINT mods = MOD_NOREPEAT;
        if (chord->ctrl) mods |= MOD_CONTROL;
        if (chord->alt) mods |= MOD_ALT;
        if (chord->shift) mods |= MOD_SHIFT;
        if (chord->meta) mods |= MOD_WIN;
        if (!RegisterHotKey(nullptr, kHotKeyId, mods, *key))
            return GetLastError() == ERROR_HOTKEY_ALREADY_REGISTERED ? Outcome::Taken : Outcome::Unavailable;
        registered_ = true;
        return Outcome::Registered;
    }

    void clear() override {
        if (!registered_) return;
        UnregisterHotKey(nullptr, kHotKeyId);
        registered_ = false;
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        // The message pointer is a MSG only for this event type, so the test has to come before
        // the cast.
        if (!registered_ || type != "windows_generic_MSG") return false;
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message != WM_HOTKEY || msg->wParam != static_cast<WPARAM>(kHotKeyId)) return false;
        Q_EMIT activated();
        return true;
    }

private:
    bool registered_ = false;
};

}  // namespace

GlobalShortcut* GlobalShortcut::create(QObject* parent) { return new WindowsShortcut(parent); }

}  // namespace skiff::shell
