// How Qt Quick, which draws the web view, composes the window.
#pragma once

#include <string_view>

namespace skiff::shell {

// Whether an OpenGL renderer name is that of a rasterizer running on the CPU.
bool isSoftwareRenderer(std::string_view renderer);

// Where OpenGL itself draws on the CPU (no GPU: a virtual machine, a remote
// desktop, a virtual display), Qt Quick composes in software instead: through
// OpenGL each new frame of the page went up as a texture and the whole window
// came back down, which took most of the time between frames while a page
// changed many times a second. A choice made in QT_QUICK_BACKEND stands. Call
// once the application object exists, before the first window.
void chooseSceneGraph();

}  // namespace skiff::shell
