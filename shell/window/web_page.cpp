#include "window/web_page.hpp"

#include "extensions/opener.hpp"
#include "window/page_scheme.hpp"

namespace skiff::shell {
namespace {

// Stands in for the window a link asked for: it catches the link's address,
// hands it to the system and goes away without ever showing anything.
class LinkCatcher : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
        if (!handled_) {
            handled_ = true;
            openExternally(url);
            deleteLater();
        }
        return false;
    }

private:
    bool handled_ = false;
};

}  // namespace

bool WebPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool) { return isPageUrl(url); }

QWebEnginePage* WebPage::createWindow(WebWindowType) { return new LinkCatcher(profile(), this); }

}  // namespace skiff::shell
