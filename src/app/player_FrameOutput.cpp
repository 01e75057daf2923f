/*
 * Draws engine frames for a window and for PNG files, sharing one picture among all outputs of the
 * same frame. open() has to succeed first, because it creates the window and renderer the other
 * methods use; beforeFrame and afterFrame then bracket each engine step, and finish() comes last.
 * Write failures are remembered in failed_ and surface as finish()'s result.
 */
#include "app/player_FrameOutput.h"

#include <cstdio>
#include <stdexcept>

#include "app/player_OutputPath.h"
#include "app/player_Screenshot.h"

namespace gh::app {

std::optional<std::string> FrameOutput::open(int screenWidth, int screenHeight) {
  if (!options_.screenshot.empty()) {
    if (const auto problem = outputPathProblem(options_.screenshot))
      return "--screenshot " + options_.screenshot + ": " + *problem;
  }
  if (options_.screenshotEvery > 0) {
    // The first file it will write stands for all of them.
    if (const auto problem = outputPathProblem(everyFramePath(options_.screenshotDir, options_.screenshotEvery)))
      return "--screenshot-every " + options_.screenshotDir + ": " + *problem;
  }
  if (options_.window) {
    try {
      window_ = std::make_unique<Window>("gamehost", screenWidth, screenHeight);
    } catch (const std::runtime_error& e) {
      return std::string("--window: ") + e.what();
    }
  }
  // The same conditions guard each call of frameOf(), so renderer_ is set whenever a picture is
  // asked for.
  if (options_.window || options_.screenshotEvery > 0 || !options_.screenshot.empty()) {
    renderer_ = std::make_unique<gh::engine::render::Renderer>();
    if (!renderer_->fontProblem().empty())
      std::fprintf(stderr, "gamehost run: warning: %s\n", renderer_->fontProblem().c_str());
  }
  return std::nullopt;
}

void FrameOutput::beforeFrame(gh::engine::Engine& engine) {
  if (!window_) return;
  events_.clear();
  if (!window_->poll(events_)) engine.requestQuit();
  for (const auto& event : events_) engine.input.queue(engine.frameCount() + 1, event);
}

void FrameOutput::afterFrame(const gh::engine::Engine& engine) {
  // The test for > 0 also keeps the modulo from dividing by zero. With 10, frames 10, 20, 30 are
  // written.
  const bool every = options_.screenshotEvery > 0 && engine.frameCount() % options_.screenshotEvery == 0;
  if (!window_ && !every) return;
  const auto& frame = frameOf(engine);
  if (window_) window_->present(frame.width, frame.height, frame.rgba.data());
  // After the first failure the rest would fail the same way: one line says it.
  if (every && !failed_) write(everyFramePath(options_.screenshotDir, engine.frameCount()), frame);
}

bool FrameOutput::finish(const gh::engine::Engine& engine) {
  // Tried even after a periodic screenshot failed, since this path may lie elsewhere.
  if (!options_.screenshot.empty()) write(options_.screenshot, frameOf(engine));
  return !failed_;
}

// Renders at most once per frame count; drawnFrame_ starts at -1, so the first call draws. The
// reference points to the renderer's own picture.
const gh::engine::render::Frame& FrameOutput::frameOf(const gh::engine::Engine& engine) {
  if (drawnFrame_ != engine.frameCount()) {
    frame_ = &renderer_->renderFrame(engine);
    drawnFrame_ = engine.frameCount();
  }
  return *frame_;
}

bool FrameOutput::write(const std::string& path, const gh::engine::render::Frame& frame) {
  if (const auto problem = writePng(path, frame.width, frame.height, frame.rgba.data())) {
    std::fprintf(stderr, "gamehost run: %s\n", problem->c_str());
    failed_ = true;
    return false;
  }
  return true;
}

}  // namespace gh::app
