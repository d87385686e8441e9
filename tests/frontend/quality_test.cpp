// SPDX-License-Identifier: GPL-3.0-or-later
// The drawing tier follows the GL renderer (a rasteriser on the CPU gets the low one) unless the
// player names one.
#include "frontend/quality.h"

#include <gtest/gtest.h>

namespace bc::frontend {
namespace {

TEST(Quality, AutoFollowsTheRendererAndANamedTierWins) {
  struct Case {
    const char* renderer;
    Quality autoTier;
  };
  const Case cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", Quality::Low},
      {"softpipe", Quality::Low},
      {"Software Rasterizer (swrast)", Quality::Low},
      {"LLVMPIPE (LLVM 12.0.0, 128 bits)", Quality::Low},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", Quality::High},
      {"NVIDIA GeForce RTX 3060/PCIe/SSE2", Quality::High},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", Quality::High},
      {"virgl (llvmpipe)", Quality::Low},  // a virtual GPU whose host draws on the CPU
      // Chromium's WebGL without a GPU, and with one, as the page reads them
      {"ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero) (0x0000C0DE)), SwiftShader "
       "driver)",
       Quality::Low},
      {"ANGLE (NVIDIA, NVIDIA GeForce RTX 3060 (0x00002504) Direct3D11 vs_5_0 ps_5_0, D3D11)",
       Quality::High},
      {"WebKit WebGL", Quality::High},
      {"", Quality::High},  // unknown: the full look
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.renderer);
    EXPECT_EQ(softwareRenderer(c.renderer), c.autoTier == Quality::Low);
    EXPECT_EQ(chooseQuality(Quality::Auto, c.renderer), c.autoTier);
    EXPECT_EQ(chooseQuality(Quality::Low, c.renderer), Quality::Low);
    EXPECT_EQ(chooseQuality(Quality::High, c.renderer), Quality::High);
  }
}

TEST(Quality, NamesReadBackAndNothingElseIsATier) {
  for (Quality q : {Quality::Auto, Quality::Low, Quality::High})
    EXPECT_EQ(parseQuality(qualityName(q)), q);
  for (const char* bad : {"", "Low", "medium", "lowest", " high"})
    EXPECT_FALSE(parseQuality(bad).has_value()) << bad;
}

}  // namespace
}  // namespace bc::frontend
