/*
 * Checks that isSoftwareRenderer tells CPU rasterizers from GPUs by the renderer name alone, by
 * running it over a table of names and expected answers.
 */
#include "window/scene_graph.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

namespace {

TEST(SceneGraph, TellsCpuRasterizersFromGpus) {
    // The Radeon name contains "LLVM" just as llvmpipe's does, so that word alone must not decide;
    // an empty name counts as hardware.
    const std::pair<std::string_view, bool> cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Mesa X11 swrast", true},
        {"Microsoft Basic Render Driver Software Rasterizer", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
        {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", false},
        {"", false},
    };
    for (const auto& [renderer, software] : cases) EXPECT_EQ(skiff::shell::isSoftwareRenderer(renderer), software) << renderer;
}

}  // namespace
