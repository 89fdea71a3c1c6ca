// Keys of captures made close together: the "-2" rule, the claims of other
// processes read back from the shared record, the minute they are kept for,
// and claims made at once under the record's lock.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <future>
#include <set>
#include <vector>

#include "capture/capture_keys.hpp"

namespace skiff::capture {
namespace {

TEST(CaptureKeys, AFurtherKeyTakesTheNextNumberBeforeItsExtension) {
    const std::set<std::string> taken{"shots/a.png", "shots/a-2.png", "b", "x.y/c", ".png", "d.tar.gz"};
    const std::pair<std::string, std::string> cases[] = {
        {"shots/a.png", "shots/a-3.png"}, {"shots/free.png", "shots/free.png"}, {"b", "b-2"},
        {"x.y/c", "x.y/c-2"},             {".png", ".png-2"},                   {"d.tar.gz", "d.tar-2.gz"},
    };
    for (const auto& [wanted, key] : cases) EXPECT_EQ(freeKey(wanted, taken), key) << wanted;
}

TEST(CaptureKeys, ClaimsOfTheLastMinuteAreTakenWhoeverMadeThem) {
    QTemporaryDir folder;
    const QString record = folder.filePath(QStringLiteral("runtime/keys.json"));
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(1'767'312'000'000);
    EXPECT_EQ(claimCaptureKey(record, "shots/a.png", at), "shots/a.png");
    EXPECT_EQ(claimCaptureKey(record, "shots/a.png", at.addMSecs(400)), "shots/a-2.png");
    EXPECT_EQ(claimCaptureKey(record, "shots/b.png", at), "shots/b.png");
    // A capture taken a moment before the last claim still sees it.
    EXPECT_EQ(claimCaptureKey(record, "shots/a.png", at.addMSecs(-300)), "shots/a-3.png");
    EXPECT_EQ(claimCaptureKey(record, "shots/a.png", at.addSecs(59)), "shots/a-4.png");
    // Past the minute the earlier claims are forgotten: the key may be replaced, as the template asks.
    EXPECT_EQ(claimCaptureKey(record, "shots/a.png", at.addSecs(130)), "shots/a.png");
}

TEST(CaptureKeys, AnUnreadableRecordStartsAfresh) {
    QTemporaryDir folder;
    const QString record = folder.filePath(QStringLiteral("keys.json"));
    QFile file(record);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\"claims\": [{\"key\": 7}, \"x\"");
    file.close();
    const QDateTime at = QDateTime::currentDateTime();
    EXPECT_EQ(claimCaptureKey(record, "a.png", at), "a.png");
    EXPECT_EQ(claimCaptureKey(record, "a.png", at), "a-2.png");
}

TEST(CaptureKeys, ClaimsMadeAtOnceGetDistinctKeys) {
    QTemporaryDir folder;
    const QString record = folder.filePath(QStringLiteral("keys.json"));
    const QDateTime at = QDateTime::currentDateTime();
    std::vector<std::future<std::expected<std::string, QString>>> claims;
    for (int i = 0; i < 8; ++i)
        claims.push_back(std::async(std::launch::async, [&] { return claimCaptureKey(record, "same.png", at); }));
    std::set<std::string> keys;
    for (auto& claim : claims) {
        const auto key = claim.get();
        ASSERT_TRUE(key) << key.error().toStdString();
        keys.insert(*key);
    }
    EXPECT_EQ(keys, (std::set<std::string>{"same.png", "same-2.png", "same-3.png", "same-4.png", "same-5.png",
                                           "same-6.png", "same-7.png", "same-8.png"}));
}

TEST(CaptureKeys, ARecordThatCannotBeWrittenSaysWhy) {
    QTemporaryDir folder;
    // A folder where the record should be.
    const QString record = folder.filePath(QStringLiteral("keys.json"));
    ASSERT_TRUE(QDir().mkpath(record));
    const auto claimed = claimCaptureKey(record, "a.png", QDateTime::currentDateTime());
    ASSERT_FALSE(claimed);
    EXPECT_TRUE(claimed.error().startsWith(record + QStringLiteral(" not written: "))) << claimed.error().toStdString();
}

}  // namespace
}  // namespace skiff::capture
