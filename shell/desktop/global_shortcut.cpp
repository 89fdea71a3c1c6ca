/*
 * Decides which key sequences can serve as a global shortcut and splits an accepted one into its
 * key and modifiers.
 */
#include "desktop/global_shortcut.hpp"

namespace skiff::shell {

std::optional<Chord> chordOf(const QKeySequence& keys) {
    if (keys.count() != 1) return std::nullopt;
    const QKeyCombination combination = keys[0];
    const Qt::KeyboardModifiers mods = combination.keyboardModifiers();
    // Chord has no field for any other modifier, such as the keypad's, so it is refused rather
    // than silently dropped.
    if (mods & ~(Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier)) return std::nullopt;
    Chord chord{combination.key(), bool(mods & Qt::ControlModifier), bool(mods & Qt::AltModifier),
                bool(mods & Qt::ShiftModifier), bool(mods & Qt::MetaModifier)};
    const int key = chord.key;
    // Shift alone is not enough for these keys: Ctrl+Shift+U passes, Shift+U is refused.
    const bool typing = (key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9) || key == Qt::Key_Space;
    // A typing key without Ctrl, Alt or Super would take that key from every program.
    if (typing) return chord.ctrl || chord.alt || chord.meta ? std::optional(chord) : std::nullopt;
    if ((key >= Qt::Key_F1 && key <= Qt::Key_F24) || key == Qt::Key_Print) return chord;
    return std::nullopt;
}

}  // namespace skiff::shell
