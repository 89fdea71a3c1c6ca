/*
 * Checks the pages embedded in the shell and the rule for links that leave it. Pages are
 * decompressed and compared with their recorded size, then looked up by request path, and a table
 * of URLs is put to isExternalLink.
 */
#include <gtest/gtest.h>

#include "extensions/opener.hpp"
#include "window/page_scheme.hpp"

using namespace skiff::shell;

TEST(EmbeddedPages, EveryPageDecompressesToItsSize) {
    const auto pages = embeddedPages();
    ASSERT_FALSE(pages.empty());
    for (const auto& page : pages) {
        auto body = decompress(page);
        ASSERT_TRUE(body) << page.path;
        EXPECT_EQ(static_cast<std::size_t>(body->size()), page.size) << page.path;
        // Brotli may add a few bytes to a page too small or dense to shrink, hence the 16.
        EXPECT_LT(page.brotli.size(), page.size + 16) << page.path;
    }
    for (const char* name : {"index.html", "setting.html", "transfer.html"}) {
        const EmbeddedPage* page = findPage(pages, QString::fromLatin1(name));
        ASSERT_NE(page, nullptr) << name;
        EXPECT_EQ(page->mediaType, "text/html;charset=utf-8");
        EXPECT_TRUE(decompress(*page)->contains("<title>Skiff</title>")) << name;
    }
}

TEST(EmbeddedPages, LookupByRequestPath) {
    const auto pages = embeddedPages();
    // Compares pointers, so both spellings must find the same entry, not just equal ones.
    EXPECT_EQ(findPage(pages, u"/"), findPage(pages, u"index.html"));
    EXPECT_EQ(findPage(pages, u"/index.html"), findPage(pages, u"index.html"));
    // Matching is exact: one leading slash may go, but case counts and dot segments or a second
    // slash are not resolved.
    for (const char16_t* missing : {u"/missing.html", u"/../index.html", u"/INDEX.HTML", u"//index.html"})
        EXPECT_EQ(findPage(pages, missing), nullptr) << QString::fromUtf16(missing).toStdString();
}

TEST(Opener, OnlyForeignWebMailAndPhoneLinksLeave) {
    struct {
        const char* url;
        bool external;
    } cases[] = {
        {"https://dash.cloudflare.com/", true},   {"http://example.com/a?b=c", true},
        {"mailto:someone@example.com", true},      {"tel:+15551234", true},
        {"skiff://app/index.html", false},         {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},            {"ftp://example.com/", false},
        {"data:text/html,<b>x</b>", false},        {"", false},
    };
    // The empty text gives a QUrl without a scheme, which must stay inside.
    for (const auto& c : cases) EXPECT_EQ(isExternalLink(QUrl(c.url)), c.external) << c.url;
}
