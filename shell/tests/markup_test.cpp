// The mark-up editor driven as a user drives it: real mouse and key events on
// the window (offscreen platform), the returned picture checked pixel by pixel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonObject>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include <optional>
#include <vector>

#include "capture/markup/markup_canvas.hpp"
#include "capture/markup/markup_editor.hpp"
#include "capture/markup/markup_texts.hpp"

namespace {

using skiff::capture::editPicture;

// Compared by equality, so a blended stroke pixel does not count. The fixture never holds this
// colour itself: its blue is 68 or 188, never 0.
const QRgb kRed = qRgb(255, 0, 0);

// A gradient under a one-pixel checkerboard: every pixel differs from its
// neighbours (so a block's average equals none of its pixels), and the
// averages differ from block to block.
QImage fixture(int width = 200, int height = 150) {
    QImage picture(width, height, QImage::Format_RGB32);
    // At the default size (0,0) is 0,0,188 and (1,0) is 1,0,68. Averaging the two gives blue 128,
    // which neither had.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, (x + y) % 2 ? 68 : 188));
    return picture;
}

// One editor opened on a picture, and what it answered.
struct Editor {
    // The callback captures this, so the struct must stay in place until the editor has answered.
    // ASSERT macros cannot be used in a constructor; a failed lookup leaves canvas null, and the
    // tests assert it before going on.
    explicit Editor(const QImage& picture) {
        editPicture(picture, [this](std::optional<QImage> result) {
            ++answers;
            answer = std::move(result);
        });
        // The visibility check passes over a window that an earlier test closed but that is not
        // deleted yet.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == QStringLiteral("markupWindow") && widget->isVisible()) window = widget;
        if (!window) return;
        window->activateWindow();
        // Keys go to the focus widget, and a widget has the focus only in an active window.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        canvas = window->findChild<skiff::capture::MarkupCanvas*>(QStringLiteral("markupCanvas"));
    }

    // Looked up by object name, not by the text shown, so it still works when the texts are
    // replaced.
    QToolButton* button(const char* name) const { return window->findChild<QToolButton*>(QLatin1String(name)); }

    void click(const char* name) const { QTest::mouseClick(button(name), Qt::LeftButton); }

    // Points are in the canvas's coordinates, which equal picture pixels only at scale 1. The
    // halfway move gives the canvas a drag in progress before the end point is reached.
    void drag(QPoint from, QPoint to) const {
        QTest::mousePress(canvas, Qt::LeftButton, {}, from);
        QTest::mouseMove(canvas, (from + to) / 2);
        QTest::mouseMove(canvas, to);
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
    }

    // The focus is looked up at each call: during typing the key reaches the text, and with no
    // focus widget it goes to the window.
    void key(int key, Qt::KeyboardModifiers modifiers = {}) const {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window.data();
        QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
    }

    // No text may be open here, since Return would then only end it. Without an answer the picture
    // is null, so the caller's own checks fail too.
    QImage sent() {
        key(Qt::Key_Return);
        EXPECT_EQ(answers, 1);
        return answer.value_or(QImage());
    }

    // Turns null by itself when the window is deleted, which the dropping test checks.
    QPointer<QWidget> window;
    skiff::capture::MarkupCanvas* canvas = nullptr;
    int answers = 0;
    std::optional<QImage> answer;
};

// Whether the pixel at `at` or one next to it is pure red (antialiased lines blend at their sides).
bool redNear(const QImage& picture, QPoint at) {
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (picture.pixel(at + QPoint(dx, dy)) == kRed) return true;
    return false;
}

// Pixels of `area` (inclusive) in `result` equal to `original` at the same place.
int originalPixelsIn(const QImage& result, const QImage& original, const QRect& area) {
    int same = 0;
    // QRect's bottom() and right() are the last row and column inside, hence the inclusive limits.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) same += result.pixel(x, y) == original.pixel(x, y);
    return same;
}

// Pixels outside `area` that changed.
int changedOutside(const QImage& result, const QImage& original, const QRect& area) {
    int changed = 0;
    for (int y = 0; y < original.height(); ++y)
        for (int x = 0; x < original.width(); ++x)
            changed += !area.contains(x, y) && result.pixel(x, y) != original.pixel(x, y);
    return changed;
}

// The shortest run of one colour along the rows and the columns of `area`.
int shortestRun(const QImage& picture, const QRect& area) {
    // Larger than a run can be, since a run is at most the width or the height long.
    int shortest = area.width() + area.height();
    const auto scan = [&](int lines, int length, auto pixelAt) {
        for (int line = 0; line < lines; ++line) {
            int run = 1;
            // Going one step past the end closes the run that touches the edge; testing i < length
            // first keeps pixelAt inside the line. For A A A B B the run of 3 closes at i = 3 and
            // the run of 2 at i = 5, giving 2.
            for (int i = 1; i <= length; ++i) {
                if (i < length && pixelAt(line, i) == pixelAt(line, i - 1)) { ++run; continue; }
                shortest = std::min(shortest, run);
                run = 1;
            }
        }
    };
    scan(area.height(), area.width(), [&](int row, int i) { return picture.pixel(area.left() + i, area.top() + row); });
    scan(area.width(), area.height(), [&](int column, int i) { return picture.pixel(area.left() + column, area.top() + i); });
    return shortest;
}

struct PixelateCase {
    const char* name;
    QPoint from, to;  // the drag on the canvas (the picture at scale 1)
    // A QRect made from two points holds both corners: (30,20) to (130,90) is 101 x 71 pixels.
    QRect covered;    // what must be destroyed
};

class Pixelate : public ::testing::TestWithParam<PixelateCase> {};

TEST_P(Pixelate, DestroysEveryPixelUnderItAndNoneElsewhere) {
    const PixelateCase& c = GetParam();
    const QImage original = fixture();
    Editor editor(original);
    ASSERT_TRUE(editor.canvas);
    editor.click("pixelate");
    editor.drag(c.from, c.to);
    const QImage result = editor.sent();
    ASSERT_EQ(result.size(), original.size());
    // With the next check this fixes the area to the pixel: nothing inside keeps its value and
    // nothing outside loses it.
    EXPECT_EQ(originalPixelsIn(result, original, c.covered), 0);
    EXPECT_EQ(changedOutside(result, original, c.covered), 0);
    // Blocks, not a blur: long runs of one colour, so nothing small stays readable.
    EXPECT_GE(shortestRun(result, c.covered), std::min({10, c.covered.width(), c.covered.height()}));
}

// The last drag ends outside the 200 x 150 picture, so its area stops at the last pixel,
// (199,149). The names become part of the test names, which may not hold spaces or dashes.
INSTANTIATE_TEST_SUITE_P(Areas, Pixelate, ::testing::Values(
    PixelateCase{"wide", {30, 20}, {130, 90}, QRect(QPoint(30, 20), QPoint(130, 90))},
    PixelateCase{"draggedBackwards", {130, 90}, {30, 20}, QRect(QPoint(30, 20), QPoint(130, 90))},
    PixelateCase{"thinStrip", {50, 10}, {55, 140}, QRect(QPoint(50, 10), QPoint(55, 140))},
    PixelateCase{"pastTheEdge", {170, 120}, {260, 220}, QRect(QPoint(170, 120), QPoint(199, 149))}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Markup, RectangleAndArrowAreDrawnInRed) {
    const QImage original = fixture();
    Editor editor(original);
    ASSERT_TRUE(editor.canvas);
    editor.drag({20, 20}, {80, 60});  // the rectangle is the first tool
    editor.click("arrow");
    editor.drag({100, 110}, {180, 40});
    const QImage result = editor.sent();
    ASSERT_EQ(result.size(), original.size());
    // One or two pixels inside the dragged frame, where the stroke must be solid.
    for (const QPoint edge : {QPoint(21, 40), QPoint(78, 40), QPoint(50, 21), QPoint(50, 58)})
        EXPECT_EQ(result.pixel(edge), kRed) << edge.x() << "," << edge.y();
    EXPECT_EQ(result.pixel(50, 40), original.pixel(50, 40)) << "the rectangle is not filled";
    // From (100,110) to (180,40) the line rises 0.875 pixels per column: at x = 120 it is at y =
    // 92.5, at x = 140 at y = 75.
    EXPECT_TRUE(redNear(result, {120, 92})) << "the arrow's shaft";
    EXPECT_TRUE(redNear(result, {140, 75})) << "the arrow's shaft";
    EXPECT_TRUE(redNear(result, {174, 46})) << "the arrow's head";
    // The drags span 20 to 180 across and 20 to 110 down; the few pixels beyond leave room for the
    // stroke's width and the arrowhead.
    EXPECT_EQ(changedOutside(result, original, QRect(QPoint(18, 18), QPoint(185, 115))), 0);
}

TEST(Markup, TextIsTypedAtTheClickAndEnterEndsItBeforeSending) {
    const QImage original = fixture();
    Editor editor(original);
    ASSERT_TRUE(editor.canvas);
    editor.click("text");
    QTest::mouseClick(editor.canvas, Qt::LeftButton, {}, QPoint(40, 40));
    ASSERT_TRUE(editor.canvas->editingText());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("HI"));
    editor.key(Qt::Key_Return);
    EXPECT_FALSE(editor.canvas->editingText());
    EXPECT_EQ(editor.answers, 0) << "the first Enter ends the text only";
    const QImage result = editor.sent();
    // Made from position and size, not two corners: 60 x 40 = 2400 pixels, of which more than 20
    // must have changed.
    const QRect textArea(40, 40, 60, 40);
    EXPECT_GT(textArea.width() * textArea.height() - originalPixelsIn(result, original, textArea), 20)
        << "letters drawn under the click";
    EXPECT_EQ(changedOutside(result, original, textArea), 0);
}

TEST(Markup, CropKeepsTheChosenRectangleWithItsMarks) {
    const QImage original = fixture();
    Editor editor(original);
    ASSERT_TRUE(editor.canvas);
    editor.drag({20, 20}, {80, 60});
    editor.click("crop");
    // Both ends are kept: 10 to 109 is 100 columns, 10 to 59 is 50 rows. The rectangle's side at
    // (21,40) is then found at (11,30).
    editor.drag({10, 10}, {109, 59});
    const QImage result = editor.sent();
    ASSERT_EQ(result.size(), QSize(100, 50));
    EXPECT_EQ(result.pixel(0, 0), original.pixel(10, 10));
    EXPECT_EQ(result.pixel(99, 49), original.pixel(109, 59));
    EXPECT_EQ(result.pixel(11, 30), kRed) << "the rectangle's left side, moved with the crop";
}

TEST(Markup, UndoTakesBackTheLastChangeFirst) {
    const QImage original = fixture();
    Editor editor(original);
    ASSERT_TRUE(editor.canvas);
    editor.drag({20, 20}, {80, 60});
    editor.click("pixelate");
    editor.drag({100, 80}, {160, 130});
    editor.click("crop");
    editor.drag({0, 0}, {120, 100});
    editor.key(Qt::Key_Z, Qt::ControlModifier);  // the crop
    editor.click("undo");                        // the pixelated area
    const QImage result = editor.sent();
    // The full size shows that the crop is gone; the red edge shows that undo stopped before the
    // rectangle.
    ASSERT_EQ(result.size(), original.size());
    EXPECT_EQ(result.pixel(21, 40), kRed) << "the rectangle stays";
    EXPECT_EQ(originalPixelsIn(result, original, QRect(QPoint(100, 80), QPoint(160, 130))), 61 * 51);
}

TEST(Markup, UndoingEverythingSendsTheOriginal) {
    const QImage original = fixture();
    Editor editor(original);
    ASSERT_TRUE(editor.canvas);
    editor.click("pixelate");
    editor.drag({10, 10}, {190, 140});
    editor.click("arrow");
    editor.drag({10, 10}, {100, 100});
    for (int i = 0; i < 3; ++i) editor.click("undo");  // one more than there is
    EXPECT_EQ(editor.sent(), original);
}

TEST(Markup, DroppingGivesNothingOnceAndClosesTheWindow) {
    struct Way {
        const char* name;
        std::function<void(Editor&)> drop;
    };
    const std::vector<Way> ways{
        {"Escape", [](Editor& e) { e.key(Qt::Key_Escape); }},
        {"the cancel button", [](Editor& e) { e.click("cancel"); }},
        {"the window closed", [](Editor& e) { e.window->close(); }},
    };
    for (const Way& way : ways) {
        Editor editor(fixture());
        ASSERT_TRUE(editor.canvas) << way.name;
        editor.drag({20, 20}, {80, 60});
        way.drop(editor);
        // Checked before events are processed again, so the answer must come at once. A way that
        // cancels and also closes the window must still answer once, not twice.
        EXPECT_EQ(editor.answers, 1) << way.name;
        EXPECT_FALSE(editor.answer.has_value()) << way.name;
        QTest::qWait(0);
        // Deferred deletions wait for an event loop, and main() never starts one, so they are
        // delivered by hand before the pointer is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(editor.window.isNull()) << way.name;
    }
}

TEST(Markup, EscapeWhileTypingDropsOnlyTheText) {
    const QImage original = fixture();
    Editor editor(original);
    ASSERT_TRUE(editor.canvas);
    editor.click("text");
    QTest::mouseClick(editor.canvas, Qt::LeftButton, {}, QPoint(40, 40));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("secret"));
    // With no text open this key would drop the picture. Here the editor must stay open, so that
    // Return can still send it without a trace of the letters.
    editor.key(Qt::Key_Escape);
    EXPECT_FALSE(editor.canvas->editingText());
    EXPECT_EQ(editor.answers, 0);
    EXPECT_EQ(editor.sent(), original);
}

TEST(Markup, APictureLargerThanTheScreenIsShownSmallerAndMarkedInItsOwnPixels) {
    const QImage original = fixture(3000, 2000);
    Editor editor(original);
    ASSERT_TRUE(editor.canvas);
    const QSize shown = editor.canvas->size();
    // Were the picture shown at full size, the rest would not test the scaling.
    ASSERT_LT(shown.width(), original.width());
    editor.click("pixelate");
    editor.drag({shown.width() / 2, shown.height() / 2}, {shown.width() - 1, shown.height() - 1});
    const QImage result = editor.sent();
    ASSERT_EQ(result.size(), original.size());
    // The drag starts at about (1500,1000) in the picture, but a canvas pixel covers more than one
    // picture pixel, so the edge is not exact. The area surely destroyed starts 100 pixels further
    // in, and changes are allowed from 20 pixels further out.
    const QRect far(QPoint(1600, 1100), QPoint(2990, 1990));
    EXPECT_EQ(originalPixelsIn(result, original, far), 0);
    EXPECT_EQ(changedOutside(result, original, QRect(QPoint(1480, 980), QPoint(2999, 1999))), 0);
}

TEST(Markup, ButtonsSpeakTheTextsThePagesSent) {
    skiff::capture::setMarkupTexts(skiff::capture::markupTextsFrom(
        QJsonObject{{QStringLiteral("pixelate"), QStringLiteral("打码")},
                    {QStringLiteral("pixelateTip"), QStringLiteral("拖过不能给人看的地方（P）")}}));
    Editor editor(fixture());
    ASSERT_TRUE(editor.canvas);
    const QToolButton* pixelate = editor.button("pixelate");
    EXPECT_EQ(pixelate->accessibleName(), QStringLiteral("打码"));
    EXPECT_EQ(pixelate->toolTip(), QStringLiteral("拖过不能给人看的地方（P）"));
    EXPECT_EQ(editor.button("crop")->accessibleName(), QStringLiteral("Crop")) << "a text not sent stays English";
    EXPECT_FALSE(editor.button("crop")->toolTip().isEmpty());
    // The texts are set apart from any one editor, so they are cleared here for the tests that run
    // later.
    skiff::capture::setMarkupTexts({});
    editor.key(Qt::Key_Escape);
}

}  // namespace

int main(int argc, char** argv) {
    // QApplication picks its platform when constructed, so this has to come first. The offscreen
    // one needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
