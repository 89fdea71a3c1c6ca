// Hands links to the system's default handler. Only web, mail and phone links
// leave the program; anything else (file:, javascript:, custom schemes) is refused.
#pragma once

#include <QUrl>

namespace skiff::shell {

bool isExternalLink(const QUrl& url);

// Returns whether the link was handed over.
bool openExternally(const QUrl& url);

}  // namespace skiff::shell
