/*
 * Hands a URL to the desktop only if it is valid, has a listed scheme and is not a page URL.
 */
#include "extensions/opener.hpp"

#include <QDesktopServices>

#include "window/page_scheme.hpp"

namespace skiff::shell {

bool isExternalLink(const QUrl& url) {
    static const QStringList schemes{"http", "https", "mailto", "tel"};
    return url.isValid() && schemes.contains(url.scheme()) && !isPageUrl(url);
}

bool openExternally(const QUrl& url) { return isExternalLink(url) && QDesktopServices::openUrl(url); }

}  // namespace skiff::shell
