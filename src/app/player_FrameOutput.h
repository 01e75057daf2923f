// What the player does with the pictures of its frames: --window shows every
// frame and feeds the window's pointer events in, --screenshot-every N DIR
// writes every Nth frame, --screenshot FILE the last one at exit. Frames are
// drawn by the engine's software renderer, and only when one of them needs it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/player_Window.h"
#include "platform/engine/Engine.h"
#include "platform/engine/render/Renderer.h"

namespace gh::app {

struct FrameOutputOptions {
  bool window = false;
  std::string screenshot;       // empty: none
  int64_t screenshotEvery = 0;  // 0: none
  std::string screenshotDir;
};

class FrameOutput {
 public:
  explicit FrameOutput(FrameOutputOptions options) : options_(std::move(options)) {}

  // The start-up checks and the window: a one-line reason ("--window: ...")
  // when the run cannot go on, or nullopt. Called before anything runs.
  std::optional<std::string> open(int screenWidth, int screenHeight);
  // Before a frame: the window's pointer events go to the engine's next
  // frame; a closed window asks the engine to quit after that frame, as
  // Application.Quit() does.
  void beforeFrame(gh::engine::Engine& engine);
  // After a frame: draws it when the window or --screenshot-every wants it.
  void afterFrame(const gh::engine::Engine& engine);
  // At exit: writes --screenshot. False when any screenshot could not be
  // written (each failure was reported on stderr in one line); the player
  // reports it and keeps the run's exit status.
  bool finish(const gh::engine::Engine& engine);

 private:
  const gh::engine::render::Frame& frameOf(const gh::engine::Engine& engine);
  bool write(const std::string& path, const gh::engine::render::Frame& frame);

  FrameOutputOptions options_;
  std::unique_ptr<gh::engine::render::Renderer> renderer_;
  std::unique_ptr<Window> window_;
  std::vector<gh::engine::PointerEvent> events_;
  const gh::engine::render::Frame* frame_ = nullptr;  // the renderer's last picture
  int64_t drawnFrame_ = -1;                           // the engine frame it shows
  bool failed_ = false;
};

}  // namespace gh::app
