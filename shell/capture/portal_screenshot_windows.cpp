// Windows has no desktop portal: the overlay always captures there.
#include "capture/portal_screenshot.hpp"

namespace skiff::capture {

void PortalScreenshot::start() { Q_EMIT failed(QStringLiteral("no desktop portal on this system")); }

void PortalScreenshot::onResponse(uint, const QVariantMap&) {}
void PortalScreenshot::listen(const QString&) {}
void PortalScreenshot::stopListening() {}

}  // namespace skiff::capture
