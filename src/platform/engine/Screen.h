// The screen as the game sees it: its size in pixels (a player setting,
// `--screen WxH`, 1280x720 by default), density, orientation and the
// resolutions it offers. The canvas lays the UI out at this size.
#pragma once

#include <vector>

namespace gh::engine {

// The engine's numbering of ScreenOrientation.
enum class ScreenOrientation { Portrait = 1, PortraitUpsideDown = 2, LandscapeLeft = 3, LandscapeRight = 4, AutoRotation = 5 };

struct Resolution {
  int width = 0;
  int height = 0;
  int refreshRate = 60;
};

struct Screen {
  static constexpr int kDefaultWidth = 1280;
  static constexpr int kDefaultHeight = 720;

  int width = kDefaultWidth;
  int height = kDefaultHeight;
  float dpi = 160;  // the density Android calls medium
  ScreenOrientation orientation = ScreenOrientation::LandscapeLeft;
  bool fullScreen = true;

  Resolution currentResolution() const { return {width, height, 60}; }
  // A phone offers the one resolution of its panel.
  std::vector<Resolution> resolutions() const { return {currentResolution()}; }
};

}  // namespace gh::engine
