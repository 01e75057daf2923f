#include "app/player_Window.h"

#include <cstdlib>
#include <stdexcept>

namespace gh::app {

using gh::engine::PointerEvent;

// -- Pointer events -----------------------------------------------------------

void PointerTranslator::setWindowSize(int width, int height) {
  if (width > 0 && height > 0) {
    windowWidth_ = width;
    windowHeight_ = height;
  }
}

gh::engine::Vector2 PointerTranslator::fromWindow(float x, float y) const {
  return {x * static_cast<float>(screenWidth_) / static_cast<float>(windowWidth_),
          static_cast<float>(screenHeight_) - y * static_cast<float>(screenHeight_) / static_cast<float>(windowHeight_)};
}

gh::engine::Vector2 PointerTranslator::fromTouch(float x, float y) const {
  return {x * static_cast<float>(screenWidth_), (1 - y) * static_cast<float>(screenHeight_)};
}

std::optional<PointerEvent> PointerTranslator::translate(const SDL_Event& event) {
  switch (event.type) {
    case SDL_MOUSEMOTION:
      if (event.motion.which == SDL_TOUCH_MOUSEID) return std::nullopt;
      return PointerEvent{PointerEvent::Type::Move,
                          fromWindow(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y))};
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) return std::nullopt;
      return PointerEvent{event.type == SDL_MOUSEBUTTONDOWN ? PointerEvent::Type::Down : PointerEvent::Type::Up,
                          fromWindow(static_cast<float>(event.button.x), static_cast<float>(event.button.y))};
    case SDL_FINGERDOWN:
      if (finger_) return std::nullopt;
      finger_ = event.tfinger.fingerId;
      return PointerEvent{PointerEvent::Type::Down, fromTouch(event.tfinger.x, event.tfinger.y)};
    case SDL_FINGERMOTION:
      if (finger_ != event.tfinger.fingerId) return std::nullopt;
      return PointerEvent{PointerEvent::Type::Move, fromTouch(event.tfinger.x, event.tfinger.y)};
    case SDL_FINGERUP:
      if (finger_ != event.tfinger.fingerId) return std::nullopt;
      finger_.reset();
      return PointerEvent{PointerEvent::Type::Up, fromTouch(event.tfinger.x, event.tfinger.y)};
    default:
      return std::nullopt;
  }
}

// -- Window -------------------------------------------------------------------

namespace {

bool displayNamed() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
    if (const char* value = std::getenv(name); value && *value) return true;
  return false;
}

// SDL_VIDEODRIVER (a hint or the environment variable), or empty.
std::string requestedDriver() {
  const char* driver = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  return driver ? driver : "";
}

}  // namespace

Window::Window(const std::string& title, int screenWidth, int screenHeight)
    : translator_(screenWidth, screenHeight) {
  // Without a display SDL would try each driver in turn, print what the
  // system libraries say, and settle on one that shows nothing.
  const std::string requested = requestedDriver();
  if (requested.empty() && !displayNamed())
    throw std::runtime_error("cannot open a window: no display (DISPLAY is not set)");
  // Ctrl-C stays the player's: it ends the game after the current frame.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The frame is drawn already: copied straight into the window's shared
  // memory image, not through a GPU texture (on a machine without a GPU that
  // would be a second software renderer, OpenGL's, with threads of its own).
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    throw std::runtime_error(std::string("cannot open a window: ") + SDL_GetError());
  const std::string driver = SDL_GetCurrentVideoDriver();
  if (requested.empty() && (driver == "offscreen" || driver == "dummy")) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    const char* display = std::getenv("DISPLAY");
    throw std::runtime_error(std::string("cannot open a window: no display SDL can use (DISPLAY=") +
                             (display ? display : "") + ")");
  }
  window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, screenWidth,
                             screenHeight, SDL_WINDOW_SHOWN);
  if (!window_) {
    const std::string reason = std::string("cannot open a window of ") + std::to_string(screenWidth) + " x " +
                               std::to_string(screenHeight) + ": " + SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    throw std::runtime_error(reason);
  }
  int width = 0, height = 0;
  SDL_GetWindowSize(window_, &width, &height);
  translator_.setWindowSize(width, height);
}

Window::~Window() {
  SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void Window::present(int width, int height, const uint8_t* rgba) {
  SDL_Surface* target = SDL_GetWindowSurface(window_);
  // SDL_PIXELFORMAT_RGBA32 is the byte order R, G, B, A on every machine.
  SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(rgba), width, height, 32, width * 4,
                                                          SDL_PIXELFORMAT_RGBA32);
  if (!target || !frame) {
    SDL_FreeSurface(frame);
    return;
  }
  // A copy, not a blend: the frame is the whole picture.
  SDL_SetSurfaceBlendMode(frame, SDL_BLENDMODE_NONE);
  if (target->w == width && target->h == height) {
    SDL_BlitSurface(frame, nullptr, target, nullptr);
  } else {
    SDL_BlitScaled(frame, nullptr, target, nullptr);
  }
  SDL_FreeSurface(frame);
  SDL_UpdateWindowSurface(window_);
}

bool Window::poll(std::vector<PointerEvent>& events) {
  const size_t first = events.size();
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    if (event.type == SDL_QUIT ||
        (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
      closed_ = true;
    } else if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
      translator_.setWindowSize(event.window.data1, event.window.data2);
    } else if (const auto pointer = translator_.translate(event)) {
      if (pointer->type == PointerEvent::Type::Move && events.size() > first &&
          events.back().type == PointerEvent::Type::Move) {
        events.back() = *pointer;
      } else {
        events.push_back(*pointer);
      }
    }
  }
  return !closed_;
}

}  // namespace gh::app
