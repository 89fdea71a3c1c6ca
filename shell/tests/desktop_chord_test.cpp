// Which key sequences the global shortcut takes, as the Settings field records
// them, and what it answers where no global grab exists (here Qt's offscreen
// platform, as on Wayland without a portal).
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <memory>

#include "desktop/global_shortcut.hpp"

using skiff::shell::chordOf;

namespace {

// A key sequence in Qt's portable text form, and whether it may become a global shortcut.
struct Case {
    const char* keys;
    bool taken;
};

class ChordTest : public testing::TestWithParam<Case> {};

TEST_P(ChordTest, TakesOnlyOneKeyThatCannotBeTypedByAccident) {
    const Case& c = GetParam();
    // Portable text reads the same on every system and in every language, so the names in the
    // table stay valid everywhere.
    const auto chord = chordOf(QKeySequence::fromString(QString::fromUtf8(c.keys), QKeySequence::PortableText));
    EXPECT_EQ(chord.has_value(), c.taken) << c.keys;
}

// A letter, digit or space needs a modifier other than Shift, while function keys and Print may
// stand alone. Arrows and Return are refused even with Ctrl+Alt, and so are an empty sequence and
// one of two steps.
INSTANTIATE_TEST_SUITE_P(Keys, ChordTest,
                         testing::Values(Case{"Ctrl+Alt+U", true}, Case{"Meta+5", true}, Case{"Ctrl+Space", true},
                                         Case{"Ctrl+Alt+Shift+Meta+Z", true}, Case{"F12", true}, Case{"Shift+F24", true},
                                         Case{"Print", true}, Case{"U", false}, Case{"Shift+U", false},
                                         Case{"Ctrl+Alt+Left", false}, Case{"Ctrl+Alt+U, Ctrl+K", false},
                                         Case{"", false}, Case{"Ctrl+Alt+Return", false}));

TEST(Chord, KeepsTheKeyAndEachModifier) {
    const auto chord = chordOf(QKeySequence::fromString(QStringLiteral("Ctrl+Shift+F9"), QKeySequence::PortableText));
    // Asserted because the checks below reach into the optional, which must not be empty then.
    ASSERT_TRUE(chord);
    EXPECT_EQ(chord->key, Qt::Key_F9);
    EXPECT_TRUE(chord->ctrl);
    EXPECT_TRUE(chord->shift);
    EXPECT_FALSE(chord->alt);
    EXPECT_FALSE(chord->meta);
}

TEST(GlobalShortcut, WithoutAGlobalGrabSaysUnavailableForAGoodChordAndInvalidForAnotherKey) {
    using Outcome = skiff::shell::GlobalShortcut::Outcome;
    std::unique_ptr<skiff::shell::GlobalShortcut> shortcut(skiff::shell::GlobalShortcut::create(nullptr));
    EXPECT_EQ(shortcut->set(QKeySequence::fromString(QStringLiteral("Ctrl+Alt+U"))), Outcome::Unavailable);
    // The key itself is judged even where nothing could be grabbed, so a bad key is reported as
    // such and not as a missing ability of the desktop.
    EXPECT_EQ(shortcut->set(QKeySequence::fromString(QStringLiteral("U"))), Outcome::Invalid);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
