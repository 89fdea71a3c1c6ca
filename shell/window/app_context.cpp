/*
 * Gathers the pages, the start page's address, the web channel script and the icons into one
 * AppContext, stopping at the first that cannot be read, so the caller gets a full context or a
 * message.
 */
#include "window/app_context.hpp"

#include <QFile>

#include "window/page_scheme.hpp"

namespace skiff::shell {

std::expected<AppContext, QString> assembleAppContext() {
    AppContext context;
    context.pages = embeddedPages();
    const EmbeddedPage* start = findPage(context.pages, u"index.html");
    // Unpacked only to prove that it can be; the result is dropped, and the other pages are not
    // tried.
    if (!start || !decompress(*start)) return std::unexpected(QStringLiteral("the start page is missing or damaged"));
    context.startPage = pageUrl("index.html");

    QFile channel(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!channel.open(QIODevice::ReadOnly))
        return std::unexpected(QStringLiteral("the web channel script is missing"));
    context.channelScript = channel.readAll();

    for (int size : {16, 32, 48, 64, 128, 256}) {
        QImage icon(QStringLiteral(":/icons/skiff-%1.png").arg(size));
        if (icon.isNull()) return std::unexpected(QStringLiteral("the %1 px icon is missing").arg(size));
        context.icons << icon;
    }
    return context;
}

}  // namespace skiff::shell
