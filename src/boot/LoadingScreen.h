// The loading screen Main reports to: a canvas over the whole screen with
// the loading picture stretched over it (hidden until the picture arrives),
// and near the bottom the status line above the progress bar and its track.
// None of it takes taps: the game's own controls, made over it, get them.
#pragma once

#include <memory>

#include "platform/engine/Engine.h"
#include "platform/engine/Ui.h"

namespace gh::boot {

// Where Main finds the widgets.
inline constexpr const char* kLoadingTextPath = "Canvas/Loading/Bg/Text";
inline constexpr const char* kLoadingBarPath = "Canvas/Loading/Bg/Bar";
inline constexpr const char* kLoadingPicturePath = "Canvas/Loading/Effect/RawImage";

struct LoadingScreen {
  std::shared_ptr<engine::Text> text;
  std::shared_ptr<engine::Image> bar;
  std::shared_ptr<engine::RawImage> picture;
};

// Builds the loading screen into `engine`'s scene; the bar starts empty.
LoadingScreen makeLoadingScreen(engine::Engine& engine);

}  // namespace gh::boot
