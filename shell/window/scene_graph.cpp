#include "window/scene_graph.hpp"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <array>

namespace skiff::shell {

bool isSoftwareRenderer(std::string_view renderer) {
    // Mesa's CPU drivers and the software rasterizer some systems fall back to.
    constexpr std::array<std::string_view, 4> kMarks{"llvmpipe", "softpipe", "swrast", "Software Rasterizer"};
    for (const std::string_view mark : kMarks) {
        if (renderer.find(mark) != std::string_view::npos) return true;
    }
    return false;
}

void chooseSceneGraph() {
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND")) return;
    // Only where Qt Quick would compose with OpenGL (not Direct3D, Metal or Vulkan).
    if (QQuickWindow::graphicsApi() != QSGRendererInterface::OpenGL) return;
    QOpenGLContext context;
    if (!context.create()) return;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!context.makeCurrent(&surface)) return;
    const auto* renderer = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    const bool software = renderer != nullptr && isSoftwareRenderer(renderer);
    context.doneCurrent();
    if (software) QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

}  // namespace skiff::shell
