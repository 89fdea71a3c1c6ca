// Capture without a display: the command line's capture words, capture keys
// from the name template, the cut of the frozen screens at real pixels on
// screens of different scales, and the overlay's choice (drag, click on a
// window, arrow keys, Enter and Escape) driven through its own calls.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include "capture/capture_overlay.hpp"
#include "capture/frozen_screens.hpp"
#include "cli/capture_name.hpp"
#include "cli/command_line.hpp"

namespace skiff {
namespace {

using cli::CommandLine;

// Covers both spellings of an option's value, as the next argument and after "=". An interactive
// capture shows itself only by having neither a region nor a screen.
TEST(CaptureCommandLine, ReadsARegionAScreenOrNeither) {
    // The region starts with a minus sign and still has to be read as the value of --region, not
    // as another option. X and Y may be negative; only the width and height must be above zero.
    const CommandLine region = cli::parseCommandLine({"capture", "--region", "-10,20,300,200", "--bucket=shots"});
    // Asserted rather than expected, with the parser's own problem text in the failure, since the
    // values below mean nothing once the line was refused.
    ASSERT_EQ(region.mode, CommandLine::Mode::Capture) << region.problem;
    EXPECT_EQ(region.region, (std::array<int, 4>{-10, 20, 300, 200}));
    EXPECT_EQ(region.bucket, "shots");
    const CommandLine screen = cli::parseCommandLine({"capture", "--screen=2", "--notify"});
    EXPECT_EQ(screen.screen, 2);
    EXPECT_TRUE(screen.notify);
    const CommandLine interactive = cli::parseCommandLine({"capture"});
    EXPECT_EQ(interactive.mode, CommandLine::Mode::Capture);
    EXPECT_FALSE(interactive.region || interactive.screen);
}

TEST(CaptureCommandLine, SaysWhatIsWrong) {
    // The message is compared in full. A region needs exactly four whole numbers with a width and
    // height of at least 1, so three numbers, five numbers, a 0 and a -3 all fail alike. Screens
    // count from 1, which makes 0 as wrong as "x".
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"capture", "--region"}, "--region needs X,Y,WIDTH,HEIGHT, such as 0,0,800,600"},
        {{"capture", "--region", "1,2,3"}, "--region needs X,Y,WIDTH,HEIGHT, such as 0,0,800,600"},
        {{"capture", "--region", "1,2,0,4"}, "--region needs X,Y,WIDTH,HEIGHT, such as 0,0,800,600"},
        {{"capture", "--region", "1,2,-3,4"}, "--region needs X,Y,WIDTH,HEIGHT, such as 0,0,800,600"},
        {{"capture", "--region", "1,2,3,4,5"}, "--region needs X,Y,WIDTH,HEIGHT, such as 0,0,800,600"},
        {{"capture", "--region", "a,2,3,4"}, "--region needs X,Y,WIDTH,HEIGHT, such as 0,0,800,600"},
        {{"capture", "--screen", "0"}, "--screen needs a screen number, 1 for the first"},
        {{"capture", "--screen", "x"}, "--screen needs a screen number, 1 for the first"},
        {{"capture", "--screen", "1", "--region", "0,0,1,1"}, "give --region or --screen, not both"},
        {{"capture", "--bucket"}, "--bucket needs a bucket name"},
        {{"capture", "shot.png"}, "unknown option shot.png"},
    };
    for (const auto& [args, problem] : cases) {
        const CommandLine line = cli::parseCommandLine(args);
        EXPECT_EQ(line.mode, CommandLine::Mode::Misuse) << testing::PrintToString(args);
        EXPECT_EQ(line.problem, problem) << testing::PrintToString(args);
    }
}

TEST(CaptureName, FollowsTheTemplateAsThePagesDo) {
    // Every part of the time has a single digit, so missing zero padding would show: 03:04:05.006
    // has to become 030405 and, for the milliseconds, 006.
    const QDateTime at(QDate(2026, 1, 2), QTime(3, 4, 5, 6));
    const QByteArray abc("abc");  // md5 900150983cd24fb0d6963f7d28e17f72
    // A template that cannot be used does not fail the capture: an unknown word, a stray or
    // unclosed brace and a random part of length 0 all give the same key as an empty template. A
    // number after a hash cuts it, so {md5:8} is the first eight digits of the sum above, and
    // {dir} adds nothing here.
    const std::pair<std::string, std::string> cases[] = {
        {"", "shots/2026-01-02_030405.png"},
        {cli::kDefaultCaptureTemplate, "shots/2026-01-02_030405.png"},
        {"{year}/{name}-{millisecond}.{ext}", "2026/capture-006.png"},
        {"s/{md5:8}.png", "s/90015098.png"},
        {"{dir}{sha256:4}", "ba78"},
        {"shots/{nope}.png", "shots/2026-01-02_030405.png"},
        {"shots/}{year}.png", "shots/2026-01-02_030405.png"},
        {"shots/{year", "shots/2026-01-02_030405.png"},
        {"{random:0}", "shots/2026-01-02_030405.png"},
    };
    for (const auto& [templateText, key] : cases) EXPECT_EQ(cli::captureKey(templateText, at, abc), key) << templateText;
    // A random part has no fixed value to compare with, so only its length is checked.
    EXPECT_EQ(cli::captureKey("{random:12}", at, abc).size(), 12u);
}

// Each pixel of a screen's picture its own colour, so that any shift shows.
QImage numbered(int width, int height, int seed) {
    // The column goes into red and the row into green, which stay distinct only below 256; the
    // largest picture here is 200 wide. The seed goes into blue and tells the two screens apart.
    QImage picture(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) picture.setPixel(x, y, qRgb(x, y, seed));
    return picture;
}

// A screen at 100 % on the left, one at 200 % on its right (each 100 × 100 device-independent pixels).
QList<capture::FrozenScreen> twoScales() {
    // The area is in device-independent pixels and the picture in real ones, so the picture's
    // sides must be the area's times the scale: 100 at 1.0 gives 100, and 100 at 2.0 gives 200.
    return {{QRect(0, 0, 100, 100), 1.0, numbered(100, 100, 1)}, {QRect(100, 0, 100, 100), 2.0, numbered(200, 200, 2)}};
}

TEST(FrozenScreens, CutAtTheRealPixelsOfTheirScreen) {
    const auto screens = twoScales();
    const QImage left = capture::cutOut(screens, QRect(10, 20, 30, 40));
    // The cut comes back as RGB32 while the pictures are ARGB32. QImage's comparison also looks at
    // the format, so the expected part is converted first.
    EXPECT_EQ(left, screens[0].picture.copy(10, 20, 30, 40).convertToFormat(QImage::Format_RGB32));
    // The position is taken relative to the screen and then scaled: x is (120 - 100) * 2 = 40, y
    // is 10 * 2 = 20, and 30 x 20 becomes 60 x 40 real pixels.
    const QImage right = capture::cutOut(screens, QRect(120, 10, 30, 20));
    EXPECT_EQ(right.size(), QSize(60, 40));
    EXPECT_EQ(right, screens[1].picture.copy(40, 20, 60, 40).convertToFormat(QImage::Format_RGB32));
    // Across both: at the larger scale; the right part still its own pixels.
    const QImage across = capture::cutOut(screens, QRect(90, 0, 20, 10));
    // cutSize tells the size without making the picture, so it has to agree with what cutOut
    // really returns.
    EXPECT_EQ(across.size(), capture::cutSize(screens, QRect(90, 0, 20, 10)));
    // The rectangle has ten columns on each screen. At the larger scale, 2.0, its 20 x 10 becomes
    // 40 x 20, and the second screen's part starts at column 20, which is where the next check
    // looks.
    EXPECT_EQ(across.size(), QSize(40, 20));
    EXPECT_EQ(across.copy(20, 0, 20, 20), screens[1].picture.copy(0, 0, 20, 20).convertToFormat(QImage::Format_RGB32));
    // A rectangle that touches no screen gives a null image, not an empty or black one.
    EXPECT_TRUE(capture::cutOut(screens, QRect(300, 300, 10, 10)).isNull());
    EXPECT_EQ(capture::desktopArea(screens), QRect(0, 0, 200, 100));
}

// Drives the overlay through its own calls and gathers what it signals. The application is made
// once for the suite, before the first fixture is built, while each test gets a fresh overlay and
// empty results.
class Overlay : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // Qt reads the platform when the application is constructed, so this must be set first.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // QApplication keeps a reference to argc and uses argv for as long as it lives, so these
        // must outlast this function.
        static int argc = 1;
        static char name[] = "capture_test";
        static char* argv[] = {name, nullptr};
        // Kept to the end of the process: a static one would be destroyed after
        // Qt's own statics, which crashes on the way out.
        static auto* app = new QApplication(argc, argv);
        (void)app;
    }

    // Hands the event straight to the overlay, so neither keyboard focus nor an event loop is
    // needed.
    void key(int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        overlay.key(QKeyEvent(QEvent::KeyPress, code, modifiers));
    }

    void SetUp() override {
        // Every signal is kept, not just the last, so a test can also see that a picture was taken
        // twice or not at all.
        QObject::connect(&overlay, &capture::CaptureOverlay::accepted, [this](const QImage& picture) { accepted.push_back(picture); });
        QObject::connect(&overlay, &capture::CaptureOverlay::cancelled, [this] { ++cancelled; });
    }

    // Has to stay declared before the overlay, whose initializer reads it.
    const QRect window{20, 30, 40, 50};
    // The windows are listed topmost first. The second one covers the whole desktop, so a click
    // that misses the first still finds a window.
    capture::CaptureOverlay overlay{twoScales(), {window, QRect(0, 0, 200, 100)}};
    std::vector<QImage> accepted;
    int cancelled = 0;
};

TEST_F(Overlay, ADragChoosesItsRectangleAndEnterTakesIt) {
    key(Qt::Key_Return);  // nothing chosen yet: nothing taken
    overlay.press({10, 10});
    overlay.move({30, 30});
    // The release point ends the drag, not the last move. From (10,10) to (50,40) gives 40 x 30,
    // so the end point itself lies outside the selection.
    overlay.release({50, 40});
    EXPECT_EQ(overlay.selection(), QRect(10, 10, 40, 30));
    // The selection lies on the screen at 100 %, so its real size equals its size on the desktop.
    EXPECT_EQ(overlay.realSize(), QSize(40, 30));
    key(Qt::Key_Enter);
    ASSERT_EQ(accepted.size(), 1);
    EXPECT_EQ(accepted[0], twoScales()[0].picture.copy(10, 10, 40, 30).convertToFormat(QImage::Format_RGB32));
    // Once the picture has been accepted, a further Enter must not signal it again.
    key(Qt::Key_Return);
    EXPECT_EQ(accepted.size(), 1) << "taken once";
}

TEST_F(Overlay, AClickTakesTheTopWindowUnderItAndArrowsNudgeOrResize) {
    overlay.press({25, 35});
    // One pixel of movement between press and release is still a click; otherwise a slightly
    // unsteady hand would select a tiny rectangle instead of the window.
    overlay.release({26, 35});
    EXPECT_EQ(overlay.selection(), window);
    // Plain arrows move the selection and Shift with an arrow moves its right or bottom edge. From
    // 20,30 40 x 50: Left gives x 19, Down gives y 31, Shift+Right gives width 41 and Shift+Up
    // gives height 49.
    key(Qt::Key_Left);
    key(Qt::Key_Down);
    key(Qt::Key_Right, Qt::ShiftModifier);
    key(Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(overlay.selection(), QRect(19, 31, 41, 49));
    // Outside the first window: the next one down, here the whole desktop.
    overlay.press({150, 90});
    overlay.release({150, 90});
    EXPECT_EQ(overlay.selection(), QRect(0, 0, 200, 100));
    // A double click accepts the selection as Enter does. The desktop spans both screens, so its
    // 200 x 100 is cut at scale 2.0 and arrives as 400 x 200.
    overlay.doubleClick({150, 90});
    ASSERT_EQ(accepted.size(), 1);
    EXPECT_EQ(accepted[0].size(), QSize(400, 200));
}

TEST_F(Overlay, EscapeCancels) {
    overlay.press({10, 10});
    // There is a selection by now, so this also shows that Escape gives it up rather than
    // accepting it.
    overlay.release({50, 40});
    key(Qt::Key_Escape);
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(accepted.size(), 0);
}

}  // namespace
}  // namespace skiff
