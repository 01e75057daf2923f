#include "app/player_Window.h"

#include <dlfcn.h>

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

// SDL is loaded when a window opens, not with the player: linked, it and the
// forty-odd libraries it pulls in (X11, Wayland, ALSA, PulseAudio, codecs)
// add about 4 MiB to the memory of every run, windowed or not.
constexpr const char* kSdlLibrary = "libSDL2-2.0.so.0";

// The SDL calls the window makes. SDL_BlitSurface and SDL_BlitScaled are
// macros of SDL_UpperBlit and SDL_UpperBlitScaled.
struct Sdl {
  decltype(&SDL_GetHint) GetHint;
  decltype(&SDL_SetHint) SetHint;
  decltype(&SDL_GetError) GetError;
  decltype(&SDL_InitSubSystem) InitSubSystem;
  decltype(&SDL_QuitSubSystem) QuitSubSystem;
  decltype(&SDL_GetCurrentVideoDriver) GetCurrentVideoDriver;
  decltype(&SDL_CreateWindow) CreateWindow;
  decltype(&SDL_DestroyWindow) DestroyWindow;
  decltype(&SDL_GetWindowSize) GetWindowSize;
  decltype(&SDL_GetWindowSurface) GetWindowSurface;
  decltype(&SDL_UpdateWindowSurface) UpdateWindowSurface;
  decltype(&SDL_CreateRGBSurfaceWithFormatFrom) CreateRGBSurfaceWithFormatFrom;
  decltype(&SDL_FreeSurface) FreeSurface;
  decltype(&SDL_SetSurfaceBlendMode) SetSurfaceBlendMode;
  decltype(&SDL_UpperBlit) UpperBlit;
  decltype(&SDL_UpperBlitScaled) UpperBlitScaled;
  decltype(&SDL_PollEvent) PollEvent;
};

template <class Function>
void resolve(void* library, Function& function, const char* name) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  if (!function) throw std::runtime_error(std::string("cannot open a window: ") + kSdlLibrary + " has no " + name);
}

// SDL's entry points, loaded by the first call (the library stays loaded);
// std::runtime_error with a one-line reason when it cannot be.
const Sdl& sdl() {
  static const Sdl loaded = [] {
    void* library = dlopen(kSdlLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      const char* why = dlerror();
      throw std::runtime_error(std::string("cannot open a window: cannot load ") + kSdlLibrary + ": " +
                               (why ? why : "unknown error"));
    }
    Sdl s{};
    resolve(library, s.GetHint, "SDL_GetHint");
    resolve(library, s.SetHint, "SDL_SetHint");
    resolve(library, s.GetError, "SDL_GetError");
    resolve(library, s.InitSubSystem, "SDL_InitSubSystem");
    resolve(library, s.QuitSubSystem, "SDL_QuitSubSystem");
    resolve(library, s.GetCurrentVideoDriver, "SDL_GetCurrentVideoDriver");
    resolve(library, s.CreateWindow, "SDL_CreateWindow");
    resolve(library, s.DestroyWindow, "SDL_DestroyWindow");
    resolve(library, s.GetWindowSize, "SDL_GetWindowSize");
    resolve(library, s.GetWindowSurface, "SDL_GetWindowSurface");
    resolve(library, s.UpdateWindowSurface, "SDL_UpdateWindowSurface");
    resolve(library, s.CreateRGBSurfaceWithFormatFrom, "SDL_CreateRGBSurfaceWithFormatFrom");
    resolve(library, s.FreeSurface, "SDL_FreeSurface");
    resolve(library, s.SetSurfaceBlendMode, "SDL_SetSurfaceBlendMode");
    resolve(library, s.UpperBlit, "SDL_UpperBlit");
    resolve(library, s.UpperBlitScaled, "SDL_UpperBlitScaled");
    resolve(library, s.PollEvent, "SDL_PollEvent");
    return s;
  }();
  return loaded;
}

bool displayNamed() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
    if (const char* value = std::getenv(name); value && *value) return true;
  return false;
}

// SDL_VIDEODRIVER (a hint or the environment variable), or empty.
std::string requestedDriver() {
  const char* driver = sdl().GetHint(SDL_HINT_VIDEODRIVER);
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
  sdl().SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The frame is drawn already: copied straight into the window's shared
  // memory image, not through a GPU texture (on a machine without a GPU that
  // would be a second software renderer, OpenGL's, with threads of its own).
  sdl().SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (sdl().InitSubSystem(SDL_INIT_VIDEO) != 0)
    throw std::runtime_error(std::string("cannot open a window: ") + sdl().GetError());
  const std::string driver = sdl().GetCurrentVideoDriver();
  if (requested.empty() && (driver == "offscreen" || driver == "dummy")) {
    sdl().QuitSubSystem(SDL_INIT_VIDEO);
    const char* display = std::getenv("DISPLAY");
    throw std::runtime_error(std::string("cannot open a window: no display SDL can use (DISPLAY=") +
                             (display ? display : "") + ")");
  }
  window_ = sdl().CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, screenWidth,
                             screenHeight, SDL_WINDOW_SHOWN);
  if (!window_) {
    const std::string reason = std::string("cannot open a window of ") + std::to_string(screenWidth) + " x " +
                               std::to_string(screenHeight) + ": " + sdl().GetError();
    sdl().QuitSubSystem(SDL_INIT_VIDEO);
    throw std::runtime_error(reason);
  }
  int width = 0, height = 0;
  sdl().GetWindowSize(window_, &width, &height);
  translator_.setWindowSize(width, height);
}

Window::~Window() {
  sdl().DestroyWindow(window_);
  sdl().QuitSubSystem(SDL_INIT_VIDEO);
}

void Window::present(int width, int height, const uint8_t* rgba) {
  SDL_Surface* target = sdl().GetWindowSurface(window_);
  // SDL_PIXELFORMAT_RGBA32 is the byte order R, G, B, A on every machine.
  SDL_Surface* frame = sdl().CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(rgba), width, height, 32, width * 4,
                                                          SDL_PIXELFORMAT_RGBA32);
  if (!target || !frame) {
    sdl().FreeSurface(frame);
    return;
  }
  // A copy, not a blend: the frame is the whole picture.
  sdl().SetSurfaceBlendMode(frame, SDL_BLENDMODE_NONE);
  if (target->w == width && target->h == height) {
    sdl().UpperBlit(frame, nullptr, target, nullptr);
  } else {
    sdl().UpperBlitScaled(frame, nullptr, target, nullptr);
  }
  sdl().FreeSurface(frame);
  sdl().UpdateWindowSurface(window_);
}

bool Window::poll(std::vector<PointerEvent>& events) {
  const size_t first = events.size();
  SDL_Event event;
  while (sdl().PollEvent(&event)) {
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
