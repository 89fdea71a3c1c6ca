// A key chord that works while another program has the focus. One chord at a
// time; each platform file grabs it its own way (a key grab on the X root
// window, RegisterHotKey on Windows) and says plainly why it could not.
#pragma once

#include <QKeySequence>
#include <QObject>

#include <optional>

namespace skiff::shell {

// The parts of a chord every platform can take: one key and its modifiers.
struct Chord {
    Qt::Key key = Qt::Key_unknown;
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    bool meta = false;  // Super / the Windows key
};

// A letter, digit or Space with Ctrl, Alt or Super; F1–F24 and Print with any
// modifiers or none. Anything else (two chords, a lone letter) is refused.
std::optional<Chord> chordOf(const QKeySequence& keys);

class GlobalShortcut : public QObject {
    Q_OBJECT

public:
    enum class Outcome {
        Registered,
        Unavailable,  // this desktop offers no global grab (e.g. Wayland)
        Taken,        // another program holds the chord
        Invalid,      // not a chord chordOf takes
    };

    // The implementation of the platform the program was built for.
    static GlobalShortcut* create(QObject* parent);

    // Releases the chord held so far, then grabs `keys`.
    virtual Outcome set(const QKeySequence& keys) = 0;
    virtual void clear() = 0;

Q_SIGNALS:
    void activated();

protected:
    using QObject::QObject;
};

}  // namespace skiff::shell
