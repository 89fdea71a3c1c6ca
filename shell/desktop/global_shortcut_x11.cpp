// The global shortcut on X11: a passive key grab on the root window, in Qt's
// own xcb connection, so the key presses arrive in Qt's native event filter,
// always reported on the root window (owner_events off), even while one of
// Skiff's own windows has the focus.
// The grab is made for every state of NumLock and CapsLock, which X counts as
// modifiers. Another client's grab of the same chord fails with BadAccess.
#include <QAbstractNativeEventFilter>
#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <array>
#include <cstdlib>
#include <memory>

#include "desktop/global_shortcut.hpp"

namespace skiff::shell {
namespace {

constexpr uint8_t kBadAccess = 10;
// NumLock is Mod2 on every common keyboard map.
constexpr uint16_t kNumLock = XCB_MOD_MASK_2;
constexpr std::array<uint16_t, 4> kLockStates{0, XCB_MOD_MASK_LOCK, kNumLock, XCB_MOD_MASK_LOCK | kNumLock};

std::optional<xcb_keysym_t> keysymOf(Qt::Key key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'a' + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + (key - Qt::Key_0);
    if (key == Qt::Key_Space) return ' ';
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 0xffbe + (key - Qt::Key_F1);  // XK_F1
    if (key == Qt::Key_Print) return 0xff61;                                           // XK_Print
    return std::nullopt;
}

uint16_t modifiersOf(const Chord& chord) {
    uint16_t mods = 0;
    if (chord.ctrl) mods |= XCB_MOD_MASK_CONTROL;
    if (chord.alt) mods |= XCB_MOD_MASK_1;
    if (chord.shift) mods |= XCB_MOD_MASK_SHIFT;
    if (chord.meta) mods |= XCB_MOD_MASK_4;
    return mods;
}

class X11Shortcut final : public GlobalShortcut, public QAbstractNativeEventFilter {
public:
    X11Shortcut(xcb_connection_t* connection, QObject* parent) : GlobalShortcut(parent), connection_(connection) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    ~X11Shortcut() override {
        QCoreApplication::instance()->removeNativeEventFilter(this);
        clear();
    }

    Outcome set(const QKeySequence& keys) override {
        clear();
        const std::optional<Chord> chord = chordOf(keys);
        const std::optional<xcb_keysym_t> keysym = chord ? keysymOf(chord->key) : std::nullopt;
        if (!keysym) return Outcome::Invalid;
        std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)> symbols(xcb_key_symbols_alloc(connection_),
                                                                                     &xcb_key_symbols_free);
        std::unique_ptr<xcb_keycode_t, decltype(&free)> codes(xcb_key_symbols_get_keycode(symbols.get(), *keysym), &free);
        if (!codes || codes.get()[0] == XCB_NO_SYMBOL) return Outcome::Invalid;  // not on this keyboard
        const xcb_keycode_t code = codes.get()[0];
        const uint16_t mods = modifiersOf(*chord);
        for (uint16_t locks : kLockStates) {
            const xcb_void_cookie_t cookie =
                xcb_grab_key_checked(connection_, 0, root_, mods | locks, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
            std::unique_ptr<xcb_generic_error_t, decltype(&free)> error(xcb_request_check(connection_, cookie), &free);
            if (error) {
                ungrab(code, mods);
                return error->error_code == kBadAccess ? Outcome::Taken : Outcome::Unavailable;
            }
        }
        code_ = code;
        mods_ = mods;
        return Outcome::Registered;
    }

    void clear() override {
        if (code_ == 0) return;
        ungrab(code_, mods_);
        code_ = 0;
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (code_ == 0 || type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_KEY_PRESS) return false;
        const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
        if (press->event != root_ || press->detail != code_) return false;
        if ((press->state & ~(XCB_MOD_MASK_LOCK | kNumLock)) != mods_) return false;
        Q_EMIT activated();
        return true;
    }

private:
    void ungrab(xcb_keycode_t code, uint16_t mods) {
        for (uint16_t locks : kLockStates) xcb_ungrab_key(connection_, code, root_, mods | locks);
        xcb_flush(connection_);
    }

    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
    xcb_keycode_t code_ = 0;
    uint16_t mods_ = 0;
};

// Wayland (without a portal) and other platforms: nothing can be grabbed.
class NoShortcut final : public GlobalShortcut {
public:
    using GlobalShortcut::GlobalShortcut;
    Outcome set(const QKeySequence& keys) override { return chordOf(keys) ? Outcome::Unavailable : Outcome::Invalid; }
    void clear() override {}
};

}  // namespace

GlobalShortcut* GlobalShortcut::create(QObject* parent) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 && x11->connection()) return new X11Shortcut(x11->connection(), parent);
    return new NoShortcut(parent);
}

}  // namespace skiff::shell
