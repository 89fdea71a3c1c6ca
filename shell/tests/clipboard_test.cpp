// The clipboard extension against Qt's real clipboard (the offscreen
// platform keeps it in the process): what counts as text, image and files,
// and how each is read.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QMimeData>
#include <QUrl>

#include "extensions/clipboard.hpp"

using skiff::shell::Clipboard;

namespace {

// The clipboard belongs to the application and keeps its content from one test to the next. A test
// therefore puts its own content there before it reads any.
struct ClipboardTest : ::testing::Test {
    Clipboard clipboard;

    // The clipboard takes ownership of the data, which is why the tests create it with new and
    // never delete it.
    void put(QMimeData* mime) { QGuiApplication::clipboard()->setMimeData(mime); }

    // Runs an operation that should succeed and returns its value. A failure is recorded with its
    // error text and gives a null value, so the caller carries on without touching a result that
    // is not there.
    QJsonValue ok(const char* operation, const QString& args = {}) {
        auto out = clipboard.run(QString::fromLatin1(operation), args);
        EXPECT_TRUE(out.has_value()) << operation << ": " << (out ? "" : out.error().toStdString());
        return out ? *out : QJsonValue();
    }
};

QByteArray pngOf(const QImage& image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

TEST_F(ClipboardTest, KindsHeldFollowTheContent) {
    // The content is made by a function because the clipboard takes it over; each row builds its
    // own only when its turn comes.
    struct Case {
        const char* name;
        std::function<QMimeData*()> make;
        bool text, image, files;
    };
    // The functions below capture this picture by reference, so it has to be declared before them
    // and live as long as they do.
    QImage red(4, 3, QImage::Format_RGB32);
    red.fill(Qt::red);
    const std::vector<Case> cases = {
        {"empty", [] { return new QMimeData; }, false, false, false},
        {"text", [] { auto* m = new QMimeData; m->setText("hello"); return m; }, true, false, false},
        {"image", [&] { auto* m = new QMimeData; m->setImageData(red); return m; }, false, true, false},
        {"png bytes", [&] { auto* m = new QMimeData; m->setData("image/png", pngOf(red)); return m; }, false, true, false},
        // Copied files come with their names as text too; that is not text of its own.
        {"files", [] {
             auto* m = new QMimeData;
             m->setUrls({QUrl::fromLocalFile("/tmp/a b.txt"), QUrl::fromLocalFile("/tmp/dir")});
             m->setText("/tmp/a b.txt\n/tmp/dir");
             return m; }, false, false, true},
        {"web link", [] {
             auto* m = new QMimeData;
             // A URL counts as a file only if it is a local one, so this is plain text although it
             // is stored in the same way as the copied files above.
             m->setUrls({QUrl("https://example.com/x")});
             m->setText("https://example.com/x");
             return m; }, true, false, false},
        {"text and image", [&] { auto* m = new QMimeData; m->setText("t"); m->setImageData(red); return m; }, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put(c.make());
        EXPECT_EQ(ok("hasText").toBool(), c.text);
        EXPECT_EQ(ok("hasImage").toBool(), c.image);
        EXPECT_EQ(ok("hasFiles").toBool(), c.files);
    }
}

TEST_F(ClipboardTest, ReadsTextFilesAndImages) {
    auto* mime = new QMimeData;
    mime->setText(QStringLiteral("zwei Zeilen\n第二行"));
    put(mime);
    EXPECT_EQ(ok("readText").toString(), QStringLiteral("zwei Zeilen\n第二行"));

    mime = new QMimeData;
    // Only the local URLs come back, in their order and as plain paths with the space unescaped;
    // the web address between them is left out.
    mime->setUrls({QUrl::fromLocalFile("/tmp/a b.txt"), QUrl("https://example.com/x"), QUrl::fromLocalFile("/tmp/dir")});
    put(mime);
    EXPECT_EQ(ok("readFiles").toArray(), (QJsonArray{"/tmp/a b.txt", "/tmp/dir"}));

    // A PNG on the clipboard goes out byte for byte.
    QImage image(5, 7, QImage::Format_ARGB32);
    // Half transparent, so that an encoding that drops the alpha channel would show in the
    // comparison of pixels at the end.
    image.fill(QColor(10, 20, 30, 128));
    const QByteArray png = pngOf(image);
    mime = new QMimeData;
    mime->setData("image/png", png);
    put(mime);
    EXPECT_EQ(ok("readImage").toString().toLatin1(), png.toBase64());

    // A bitmap is encoded as PNG.
    mime = new QMimeData;
    mime->setImageData(image);
    put(mime);
    const QString base64 = ok("readImage").toString();
    // These are the first characters of any PNG in base64, because its signature is fixed.
    // Asserted, since decoding anything else below would only give a null image.
    ASSERT_TRUE(base64.startsWith("iVBORw0KGgo"));
    const QImage back = QImage::fromData(QByteArray::fromBase64(base64.toLatin1()), "PNG");
    EXPECT_EQ(back.size(), image.size());
    // PNG is lossless, so the pixel must match exactly, alpha included.
    EXPECT_EQ(back.pixelColor(2, 3), image.pixelColor(2, 3));
}

TEST_F(ClipboardTest, WritesPlainText) {
    // Arguments travel as a JSON object in text form, while the clipboard must receive the bare
    // string, with its space untouched.
    ok("writeText", R"({"text":"https://cdn.example.com/a b.txt"})");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("https://cdn.example.com/a b.txt"));
}

TEST_F(ClipboardTest, FailuresAreErrorTexts) {
    put(new QMimeData);
    // The clipboard holds neither text nor image, so both reads fail. Writing fails without a text
    // or with one that is not a string, and an operation that does not exist is an error as well.
    for (const auto& [operation, args] : std::vector<std::pair<QString, QString>>{
             {"readImage", ""}, {"readText", ""}, {"writeText", "{}"}, {"writeText", R"({"text":5})"}, {"paste", ""}}) {
        SCOPED_TRACE(operation.toStdString());
        const auto out = clipboard.run(operation, args);
        ASSERT_FALSE(out.has_value());
        EXPECT_FALSE(out.error().isEmpty());
    }
    // No files is an empty list and not an error, unlike a missing text or image.
    EXPECT_TRUE(ok("readFiles").toArray().isEmpty());
}

TEST_F(ClipboardTest, RepliesComeAfterTheCallInCallOrder) {
    // Id of the call, whether it succeeded, and the result as JSON text.
    std::vector<std::tuple<int, bool, QString>> replies;
    QObject::connect(&clipboard, &Clipboard::replied,
                     [&](int id, bool ok, const QString& json) { replies.emplace_back(id, ok, json); });
    auto* mime = new QMimeData;
    mime->setText("x");
    put(mime);
    clipboard.invoke(1, "hasText", "");
    clipboard.invoke(2, "readText", "");
    clipboard.invoke(3, "readImage", "");
    // No reply may arrive while invoke is still running: a caller must be able to note the id
    // before its answer comes.
    EXPECT_TRUE(replies.empty());
    // Replies need the event loop, which is turned by hand here, for five seconds at most so that
    // a lost reply fails the test instead of hanging it.
    QElapsedTimer timer;
    timer.start();
    while (replies.size() < 3 && timer.elapsed() < 5000) QCoreApplication::processEvents();
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(replies[0], std::make_tuple(1, true, QStringLiteral("true")));
    // Results are JSON, so a string arrives with its quotes while the true above has none.
    EXPECT_EQ(replies[1], std::make_tuple(2, true, QStringLiteral("\"x\"")));
    // A failed call gets its reply under its own id and in its turn too. Its wording is left open
    // here.
    EXPECT_EQ(std::get<0>(replies[2]), 3);
    EXPECT_FALSE(std::get<1>(replies[2]));
}

}  // namespace

// The clipboard needs a running application, so the test has its own main, which builds one before
// any test runs. The platform has to be set before that, as Qt reads it on construction.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
