// The player's window without a display: SDL's pointer events turned into
// the engine's, and a window on SDL's "dummy" video driver showing a frame
// made here and reporting its close.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "app/player_Window.h"

namespace {

using gh::app::PointerTranslator;
using gh::engine::PointerEvent;
using gh::engine::Vector2;
using Type = PointerEvent::Type;

// SDL_Event is a union whose members all begin with the type, so both assignments write the same
// field. A `which` of SDL_TOUCH_MOUSEID marks a mouse event that SDL made from a touch.
SDL_Event mouseMotion(int x, int y, Uint32 which = 0) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.type = SDL_MOUSEMOTION;
  e.motion.which = which;
  e.motion.x = x;
  e.motion.y = y;
  return e;
}

SDL_Event mouseButton(bool down, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.type = e.type;
  e.button.which = which;
  e.button.button = button;
  e.button.x = x;
  e.button.y = y;
  return e;
}

// Unlike the mouse, SDL gives finger positions as fractions of the window from 0 to 1, not as
// pixels.
SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.type = type;
  e.tfinger.fingerId = id;
  e.tfinger.x = x;
  e.tfinger.y = y;
  return e;
}

TEST(PointerTranslator, WindowPixelsBecomeScreenPixelsFromTheBottomLeft) {
  // An 800 x 600 screen shown in a window of half its size.
  PointerTranslator translator(800, 600);
  translator.setWindowSize(400, 300);
  // One translator takes the cases in order, and the finger cases depend on it: while finger 7 is
  // down, finger 8 is ignored. A move to (100, 50) doubles to (200, 100) and flips to y = 600 -
  // 100 = 500. A finger at (0.25, 0.75) gives x = 200 and y = 600 - 450 = 150.
  const struct {
    const char* what;
    SDL_Event event;
    std::optional<PointerEvent> expected;
  } cases[] = {
      {"move", mouseMotion(100, 50), PointerEvent{Type::Move, {200, 500}}},
      {"left down", mouseButton(true, 0, 0), PointerEvent{Type::Down, {0, 600}}},
      {"left up", mouseButton(false, 400, 300), PointerEvent{Type::Up, {800, 0}}},
      {"right button", mouseButton(true, 10, 10, SDL_BUTTON_RIGHT), std::nullopt},
      {"mouse made from a touch", mouseButton(true, 10, 10, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID), std::nullopt},
      {"move made from a touch", mouseMotion(10, 10, SDL_TOUCH_MOUSEID), std::nullopt},
      {"finger 7 down", finger(SDL_FINGERDOWN, 7, 0.25f, 0.75f), PointerEvent{Type::Down, {200, 150}}},
      {"finger 8 down", finger(SDL_FINGERDOWN, 8, 0.5f, 0.5f), std::nullopt},
      {"finger 8 moves", finger(SDL_FINGERMOTION, 8, 0.6f, 0.5f), std::nullopt},
      {"finger 7 moves", finger(SDL_FINGERMOTION, 7, 0.5f, 0), PointerEvent{Type::Move, {400, 600}}},
      {"finger 8 up", finger(SDL_FINGERUP, 8, 0.6f, 0.5f), std::nullopt},
      {"finger 7 up", finger(SDL_FINGERUP, 7, 1, 1), PointerEvent{Type::Up, {800, 0}}},
      {"finger 8 down after 7 lifted", finger(SDL_FINGERDOWN, 8, 0, 0), PointerEvent{Type::Down, {0, 600}}},
  };
  for (const auto& c : cases) {
    const auto got = translator.translate(c.event);
    // Stopping here on a mismatch keeps the lines below from reading an empty optional. When both
    // are empty the event was rightly ignored, and there is nothing more to compare.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.what;
    if (!got) continue;
    EXPECT_EQ(got->type, c.expected->type) << c.what;
    // Positions are compared exactly. That works because the fractions in the expected results,
    // such as 0.25 and 0.5, are exact in binary; 0.6 is used only for events that are dropped.
    EXPECT_EQ(got->position, c.expected->position) << c.what;
  }
}

class DummyWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SDL chooses its video driver when video starts, so the hint has to be set before a test
    // makes its window.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    // SDL connects to D-Bus as it starts: not to the machine's buses (and
    // libdbus keeps a read buffer to the end of the process, which the leak
    // checker of the sanitizer build would report).
    for (const char* bus : {"DBUS_SYSTEM_BUS_ADDRESS", "DBUS_SESSION_BUS_ADDRESS"})
      ::setenv(bus, "unix:path=/nonexistent-gamehost-bus", 1);
  }

  // The window surface's pixels as RGBA, top row first.
  static std::vector<uint8_t> shown(gh::app::Window& window) {
    // RGBA32 means the bytes lie in the order R, G, B, A on any machine, which the indexing below
    // relies on. The conversion makes a new surface that must be freed here, while the window's
    // own surface must not be.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(SDL_GetWindowSurface(window.sdlWindow()), SDL_PIXELFORMAT_RGBA32, 0);
    EXPECT_NE(rgba, nullptr) << SDL_GetError();
    // A fatal assertion cannot be used in a function that returns a value, so the failure is
    // recorded above and an empty list is returned.
    if (!rgba) return {};
    std::vector<uint8_t> pixels;
    for (int y = 0; y < rgba->h; ++y) {
      // Rows are `pitch` bytes apart, which can be more than width * 4.
      const auto* row = static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch;
      // Alpha is set to 255, as a window surface need not carry any; the expected pixels are given
      // the same value.
      for (int x = 0; x < rgba->w; ++x) pixels.insert(pixels.end(), {row[x * 4], row[x * 4 + 1], row[x * 4 + 2], 255});
    }
    SDL_FreeSurface(rgba);
    return pixels;
  }
};

TEST_F(DummyWindowTest, PresentsTheFrameAsItIsAndScaledToTheWindow) {
  gh::app::Window window("test", 3, 2);
  // Half transparent pixels are copied, not blended onto what was there.
  const std::vector<uint8_t> frame{255, 0,  0,  255, 0,  255, 0,  128, 0,  0,   255, 255,
                                   10,  20, 30, 255, 40, 50,  60, 0,   70, 80,  90,  255};
  window.present(3, 2, frame.data());
  std::vector<uint8_t> expected = frame;
  // Every fourth byte, starting at 3, is an alpha. The colours stay as they were, so blending the
  // pixels with alpha 128 or 0 would show as a difference.
  for (size_t i = 3; i < expected.size(); i += 4) expected[i] = 255;
  EXPECT_EQ(shown(window), expected);

  // A 1 x 1 frame fills the whole window.
  const uint8_t dot[4] = {9, 99, 199, 255};
  window.present(1, 1, dot);
  std::vector<uint8_t> filled;
  // The window is 3 x 2, hence six equal pixels.
  for (int i = 0; i < 6; ++i) filled.insert(filled.end(), {9, 99, 199, 255});
  EXPECT_EQ(shown(window), filled);
}

TEST_F(DummyWindowTest, PollHandsOverPointerEventsInOrderAndSeesTheClose) {
  SDL_Event windowClose{};
  windowClose.type = SDL_WINDOWEVENT;
  windowClose.window.event = SDL_WINDOWEVENT_CLOSE;
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  // Closing the window and quitting the program must both end polling. Each gets a new window,
  // because a closed one does not open again.
  for (const SDL_Event& close : {windowClose, quit}) {
    gh::app::Window window("test", 100, 50);
    std::vector<PointerEvent> events;
    // This first poll takes what SDL queued while the window was made, so the next one deals with
    // the events pushed below.
    ASSERT_TRUE(window.poll(events));
    // The events are copied because SDL_PushEvent takes a pointer to a non-const event.
    for (SDL_Event e : {mouseMotion(1, 1), mouseMotion(20, 10), mouseButton(true, 20, 10), mouseButton(false, 21, 10),
                        mouseMotion(30, 40)})
      ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    EXPECT_TRUE(window.poll(events));
    // Five events go in and four come out: the moves to (1, 1) and (20, 10) follow each other
    // directly, so only the later one is kept. The move after the button's release stays separate,
    // which keeps the order of moves and presses.
    ASSERT_EQ(events.size(), 4u);
    // The window is 50 high and shown at its own size, so only y changes: 50 - 10 = 40 and 50 - 40
    // = 10.
    const std::vector<std::pair<Type, Vector2>> expected{
        {Type::Move, {20, 40}}, {Type::Down, {20, 40}}, {Type::Up, {21, 40}}, {Type::Move, {30, 10}}};
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(events[i].type, expected[i].first) << i;
      EXPECT_EQ(events[i].position, expected[i].second) << i;
    }
    SDL_Event copy = close;
    ASSERT_EQ(SDL_PushEvent(&copy), 1) << SDL_GetError();
    EXPECT_FALSE(window.poll(events));
    // The queue holds no second close event, so the window itself has to remember that it was
    // closed.
    EXPECT_FALSE(window.poll(events)) << "a closed window stays closed";
  }
}

}  // namespace
