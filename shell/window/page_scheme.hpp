// Serves the embedded pages to the web view under skiff://app/, so nothing the
// window shows is loaded from disk or the network.
#pragma once

#include <QByteArray>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

#include <optional>
#include <span>

#include "window/embedded_pages.hpp"

namespace skiff::shell {

inline constexpr char kPageScheme[] = "skiff";
inline constexpr char kPageHost[] = "app";

// Must run before the application object exists.
void registerPageScheme();

QUrl pageUrl(const QString& path);
bool isPageUrl(const QUrl& url);

const EmbeddedPage* findPage(std::span<const EmbeddedPage> pages, QStringView path);
std::optional<QByteArray> decompress(const EmbeddedPage& page);

class PageSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    PageSchemeHandler(std::span<const EmbeddedPage> pages, QObject* parent);
    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    std::span<const EmbeddedPage> pages_;
};

}  // namespace skiff::shell
