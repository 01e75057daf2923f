// The loading screen as drawn: the picture over the whole screen once it
// is there, the bar's fill from the left over its track, the status line
// above the bar.
#include "boot/LoadingScreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "platform/engine/render/Renderer.h"
#include "platform/render/FrameCompare.h"

namespace {

using gh::engine::render::Rgba8;
using gh::engine::render::testing::at;

TEST(LoadingScreen, PictureBarAndStatusLineLieWhereTheyBelong) {
  gh::engine::Engine engine;
  engine.screen.width = 320;
  engine.screen.height = 180;
  const gh::boot::LoadingScreen screen = gh::boot::makeLoadingScreen(engine);
  gh::engine::render::Renderer renderer;
  // No picture yet: the raw image stays hidden.
  EXPECT_EQ(at(renderer.renderFrame(engine), 160, 20), gh::engine::render::Renderer::kBackground);

  auto picture = std::make_shared<gh::engine::Texture2D>(1, 1, gh::engine::Texture2D::kRGBA32, false);
  picture->LoadRawTextureData({0, 0, 255, 255});
  screen.picture->texture = picture;
  screen.picture->color = {1, 1, 1, 1};
  screen.bar->setFillAmount(0.5f);
  screen.text->setText("解压资源包中");
  const gh::engine::render::Frame& frame = renderer.renderFrame(engine);
  const Rgba8 blue{0, 0, 255, 255};
  EXPECT_EQ(at(frame, 5, 5), blue);
  EXPECT_EQ(at(frame, 315, 175), blue);
  // The bar spans the middle 80 % of the width, 28 to 40 pixels above the bottom.
  const int barRow = 180 - 34;
  const Rgba8 filled = at(frame, 100, barRow), empty = at(frame, 220, barRow);
  EXPECT_GT(filled.g, 150) << "filled part";
  EXPECT_LT(empty.b, 200) << "the track darkens the picture";
  EXPECT_EQ(at(frame, 20, barRow), blue) << "left of the bar";
  EXPECT_EQ(at(frame, 100, 180 - 20), blue) << "below the bar";
  // The status line: light ink centred above the bar.
  int ink = 0, left = 320, right = 0;
  for (int y = 180 - 84; y < 180 - 52; ++y)
    for (int x = 0; x < 320; ++x)
      if (at(frame, x, y).r > 128) ++ink, left = std::min(left, x), right = std::max(right, x);
  EXPECT_GT(ink, 50);
  EXPECT_LE(std::abs((left + right) / 2 - 160), 4);
}

}  // namespace
