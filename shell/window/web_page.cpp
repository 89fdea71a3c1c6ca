#include "window/web_page.hpp"

#include <QWebEngineNewWindowRequest>

#include "extensions/opener.hpp"
#include "window/page_scheme.hpp"

namespace skiff::shell {

WebPage::WebPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
    // A request that is not opened in a page is dropped, so no second window ever appears.
    connect(this, &QWebEnginePage::newWindowRequested,
            [](QWebEngineNewWindowRequest& request) { openExternally(request.requestedUrl()); });
}

bool WebPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool) { return isPageUrl(url); }

}  // namespace skiff::shell
