/*
 * Answers requests for the custom scheme from memory. The scheme is registered first; after that
 * each request passes through a host and method check, a lookup by path and a decompression, and
 * ends in exactly one reply or failure. Nothing is cached, so every request decompresses its page
 * anew.
 */
#include "window/page_scheme.hpp"

#include <brotli/decode.h>

#include <QBuffer>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include <algorithm>

namespace skiff::shell {

void registerPageScheme() {
    QWebEngineUrlScheme scheme(kPageScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Secure so the pages get the same APIs as an https origin.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

QUrl pageUrl(const QString& path) {
    QUrl url;
    url.setScheme(kPageScheme);
    url.setHost(kPageHost);
    // QUrl needs the leading slash once a host is set, so callers pass a relative path such as
    // "index.html".
    url.setPath("/" + path);
    return url;
}

bool isPageUrl(const QUrl& url) { return url.scheme() == kPageScheme && url.host() == kPageHost; }

// "/js/a.js" is looked up as "js/a.js", and "/" becomes "index.html". The match is exact and
// case-sensitive. The result points into the caller's span, so it is valid only as long as that
// array.
const EmbeddedPage* findPage(std::span<const EmbeddedPage> pages, QStringView path) {
    QString wanted = path.toString();
    if (wanted.startsWith('/')) wanted.remove(0, 1);
    if (wanted.isEmpty()) wanted = "index.html";
    const QByteArray key = wanted.toUtf8();
    auto it = std::ranges::find_if(
        pages, [&](const EmbeddedPage& page) { return page.path == std::string_view(key.data(), key.size()); });
    return it == pages.end() ? nullptr : &*it;
}

std::optional<QByteArray> decompress(const EmbeddedPage& page) {
    QByteArray out(static_cast<qsizetype>(page.size), Qt::Uninitialized);
    // Goes in as the buffer's capacity and comes back as the number of bytes written.
    std::size_t size = page.size;
    const auto result = BrotliDecoderDecompress(page.brotli.size(), page.brotli.data(), &size,
                                                reinterpret_cast<uint8_t*>(out.data()));
    // A stream that decodes to fewer bytes than declared would leave an uninitialized tail in the
    // buffer, so the size must match exactly.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || size != page.size) return std::nullopt;
    return out;
}

PageSchemeHandler::PageSchemeHandler(std::span<const EmbeddedPage> pages, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), pages_(pages) {}

void PageSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    const QUrl url = job->requestUrl();
    if (url.host() != kPageHost || job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const EmbeddedPage* page = findPage(pages_, url.path());
    if (!page) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto body = decompress(*page);
    if (!body) {
        job->fail(QWebEngineUrlRequestJob::RequestFailed);
        return;
    }
    // The job reads the buffer after this function has returned; as the job's child, it lives just
    // as long as the job.
    auto* buffer = new QBuffer(job);
    buffer->setData(std::move(*body));
    job->reply(QByteArray(page->mediaType.data(), page->mediaType.size()), buffer);
}

}  // namespace skiff::shell
