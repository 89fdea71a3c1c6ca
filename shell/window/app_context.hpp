// Everything the window is built from, gathered before it is built: the page
// files, the start page, the bridge script and the program icon.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QUrl>

#include <expected>
#include <span>

#include "window/embedded_pages.hpp"

namespace skiff::shell {

struct AppContext {
    std::span<const EmbeddedPage> pages;
    QUrl startPage;
    QByteArray channelScript;  // Qt's web channel client, injected into every page
    QList<QImage> icons;
};

// Safe to run off the main thread: it touches no widget.
std::expected<AppContext, QString> assembleAppContext();

}  // namespace skiff::shell
