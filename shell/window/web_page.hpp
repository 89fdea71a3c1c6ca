// The page of the main window. It never leaves the program's own origin: links
// that ask for a new window go to the system's handler, anything else that
// would navigate away is refused.
#pragma once

#include <QWebEnginePage>

namespace skiff::shell {

class WebPage : public QWebEnginePage {
    Q_OBJECT

public:
    WebPage(QWebEngineProfile* profile, QObject* parent = nullptr);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
};

}  // namespace skiff::shell
