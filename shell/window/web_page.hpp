// The page of the main window. It never leaves the program's own origin: links
// that ask for a new window go to the system's handler, anything else that
// would navigate away is refused.
#pragma once

#include <QWebEnginePage>

namespace skiff::shell {

class WebPage : public QWebEnginePage {
    Q_OBJECT

public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
};

}  // namespace skiff::shell
