#include "cli/link_text.hpp"

#include <QRegularExpression>
#include <QUrl>

#include <fmt/format.h>

#include "s3/sigv4.hpp"
#include "transfer/media_types.hpp"

namespace skiff::cli {
namespace {

std::string encodeSegment(std::string_view segment) {
    if (segment == ".") return "%2E";
    if (segment == "..") return "%2E%2E";
    return s3::sigv4::uriEncode(segment, false);
}

std::string_view keyName(std::string_view key) {
    const auto slash = key.rfind('/');
    return slash == std::string_view::npos ? key : key.substr(slash + 1);
}

std::string_view keyExtension(std::string_view key) {
    const std::string_view name = keyName(key);
    const auto dot = name.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? std::string_view{} : name.substr(dot + 1);
}

bool isImageKey(std::string_view key) {
    return transfer::mediaTypeForKey(key).starts_with("image/");
}

std::string escapeMarkdown(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\' || c == '[' || c == ']') out += '\\';
        out += c;
    }
    return out;
}

std::string escapeHtml(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// {url}, {key}, {name} and {ext} filled in one pass, so text they bring in is
// never read as a placeholder.
std::string fillTemplate(std::string_view templateText, const std::string& url, const std::string& key) {
    static constexpr std::string_view kFields[] = {"url", "key", "name", "ext"};
    std::string out;
    std::size_t at = 0;
    while (at < templateText.size()) {
        bool filled = false;
        if (templateText[at] == '{') {
            for (const std::string_view field : kFields) {
                if (templateText.substr(at + 1, field.size() + 1) != std::string(field) + "}") continue;
                if (field == "url") out += url;
                else if (field == "key") out += key;
                else if (field == "name") out += keyName(key);
                else out += keyExtension(key);
                at += field.size() + 2;
                filled = true;
                break;
            }
        }
        if (!filled) out += templateText[at++];
    }
    return out;
}

}  // namespace

std::string encodeObjectKey(std::string_view key) {
    std::string out;
    std::size_t start = 0;
    for (;;) {
        const auto slash = key.find('/', start);
        out += encodeSegment(key.substr(start, slash == std::string_view::npos ? key.npos : slash - start));
        if (slash == std::string_view::npos) return out;
        out += '/';
        start = slash + 1;
    }
}

std::string normalPublicUrl(std::string_view stored) {
    const QString typed = QString::fromUtf8(stored.data(), static_cast<qsizetype>(stored.size())).trimmed();
    if (typed.isEmpty() || typed.contains(u'?') || typed.contains(u'#')) return {};
    static const QRegularExpression hasScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    const QUrl url(hasScheme.match(typed).hasMatch() ? typed : QStringLiteral("https://") + typed, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != u"https" && url.scheme() != u"http") || url.host().isEmpty()) return {};
    if (!url.userInfo().isEmpty()) return {};
    const int defaultPort = url.scheme() == u"https" ? 443 : 80;
    QString origin = url.scheme() + QStringLiteral("://") + url.host(QUrl::FullyEncoded);
    if (url.port(defaultPort) != defaultPort) origin += u':' + QString::number(url.port());
    QString path = url.path(QUrl::FullyEncoded);
    while (path.endsWith(u'/')) path.chop(1);
    return (origin + path).toStdString();
}

std::string formatLink(std::string_view format, const std::string& url, const std::string& key,
                       std::string_view templateText) {
    const bool image = isImageKey(key);
    const std::string name(keyName(key));
    if (format == "markdown") return fmt::format("{}[{}]({})", image ? "!" : "", escapeMarkdown(name), url);
    if (format == "html") {
        return image ? fmt::format(R"(<img src="{}" alt="{}">)", escapeHtml(url), escapeHtml(name))
                     : fmt::format(R"(<a href="{}">{}</a>)", escapeHtml(url), escapeHtml(name));
    }
    if (format == "bbcode") return image ? fmt::format("[img]{}[/img]", url) : fmt::format("[url={}]{}[/url]", url, name);
    if (format == "custom") return fillTemplate(templateText, url, key);
    return url;
}

}  // namespace skiff::cli
