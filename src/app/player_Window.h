// The player's desktop window (--window), over SDL2: it shows each frame and
// turns the mouse and touch into the engine's pointer events.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Input.h"

namespace gh::app {

// SDL's pointer events as engine pointer events: screen pixels with the
// origin at the bottom left, scaled from the window's size to the screen's.
// The engine has one pointer: the left mouse button, or the first finger
// down (other fingers are ignored until it lifts). The mouse events SDL makes
// up from touches are dropped; the touch itself counts.
class PointerTranslator {
 public:
  PointerTranslator(int screenWidth, int screenHeight)
      : screenWidth_(screenWidth), screenHeight_(screenHeight), windowWidth_(screenWidth), windowHeight_(screenHeight) {}
  // The window's size in SDL's mouse coordinates.
  void setWindowSize(int width, int height);
  std::optional<gh::engine::PointerEvent> translate(const SDL_Event& event);

 private:
  gh::engine::Vector2 fromWindow(float x, float y) const;
  gh::engine::Vector2 fromTouch(float x, float y) const;

  int screenWidth_, screenHeight_;
  int windowWidth_, windowHeight_;
  std::optional<SDL_FingerID> finger_;
};

class Window {
 public:
  // Opens a window of the screen's size. std::runtime_error with a one-line
  // reason when none can open (no display).
  Window(const std::string& title, int screenWidth, int screenHeight);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Shows `width` x `height` RGBA8 pixels (top row first, rows tightly
  // packed), scaled to the window when the sizes differ.
  void present(int width, int height, const uint8_t* rgba);
  // Takes the pending window events: the pointer events go to the end of
  // `events` in order (moves in a row collapse into the last). False once
  // the window has been closed.
  bool poll(std::vector<gh::engine::PointerEvent>& events);
  // SDL's window; its surface holds what was presented.
  SDL_Window* sdlWindow() const { return window_; }

 private:
  SDL_Window* window_ = nullptr;
  PointerTranslator translator_;
  bool closed_ = false;
};

}  // namespace gh::app
