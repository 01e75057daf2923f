// The engine's immediate-mode GUI.
//
// Components call it from OnGUI: windows, horizontal rows and vertical
// groups (optionally in the "box" style), buttons, toggles, labels with rich
// text, flexible space and scroll views. Calls build a layout tree; when a
// window (or the frame) ends, a layout pass gives every control its rectangle
// and every drawn control goes into the draw list, which tests read, the
// player dumps with --dump-gui and a renderer draws.
//
// Coordinates are the GUI's own: screen pixels, origin top left, y down.
// Pointer events arrive in engine coordinates (origin bottom left) and are
// converted. Presses are hit-tested against the rectangles of the previous
// frame's draw list, that is against what the player saw.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/engine/Input.h"
#include "platform/engine/Ui.h"
#include "platform/engine/Vectors.h"

namespace gh::engine::gui {

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
  bool contains(float px, float py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

// Fixed sizes for a control or group; a negative value means "as laid out".
struct Options {
  float width = -1;
  float height = -1;
};
inline Options Width(float w) { return {w, -1}; }
inline Options Height(float h) { return {-1, h}; }

enum class DrawKind { Window, Box, Button, Toggle, Label, ScrollView };
std::string_view drawKindName(DrawKind kind);

// One drawn control: what a test checks and what a renderer paints.
struct DrawItem {
  DrawKind kind = DrawKind::Label;
  std::string text;
  Rect rect;
  Color color;
  bool on = false;  // toggles: checked
  int window = -1;  // the id of the window it belongs to; -1 outside windows
  Rect clip;        // the part of the screen it may paint (window or scroll view)
};

// Layout metrics in pixels, in one place.
struct Metrics {
  static constexpr float kSpacing = 4;
  static constexpr float kBoxPadding = 4;
  static constexpr float kWindowPaddingX = 10;
  static constexpr float kWindowPaddingTop = 20;
  static constexpr float kWindowPaddingBottom = 10;
  static constexpr float kGlyphWidth = 7;       // a narrow character
  static constexpr float kWideGlyphWidth = 14;  // CJK and full-width forms
  static constexpr float kLineHeight = 16;
  static constexpr float kTextPadding = 2;
  static constexpr float kButtonPaddingX = 6;
  static constexpr float kControlHeight = 20;
  static constexpr float kCheckSize = 14;
  // A window's strip that stays on screen when it is dragged away.
  static constexpr float kMinVisibleStrip = 40;
  static constexpr float kStripHeight = 20;
};

// The size of (rich) text: widest line and line count.
struct TextSize {
  float width = 0;
  int lines = 1;
};
TextSize measureText(std::string_view text);

// Rows of a scroll view that lie in its viewport: [first, last).
struct RowRange {
  size_t first = 0;
  size_t last = 0;
};

namespace detail {
struct Node;
struct Hit;
struct Area;
struct Frame;
}  // namespace detail

class Gui {
 public:
  Gui();
  ~Gui();
  Gui(const Gui&) = delete;
  Gui& operator=(const Gui&) = delete;

  void setScreenSize(float width, float height);
  float screenWidth() const { return screenWidth_; }
  float screenHeight() const { return screenHeight_; }

  // Frame bracket, called by the engine around the OnGUI calls. beginFrame
  // applies this frame's pointer events to the previous frame's controls.
  void beginFrame(const std::vector<PointerEvent>& events);
  void endFrame();
  // The last finished frame's draw list.
  const std::vector<DrawItem>& drawList() const { return drawList_; }

  // The colour of everything drawn from now on, until changed.
  Color contentColor;

  // Draws window `id` at `rect` with `contents(id)` inside; returns the
  // rectangle moved by a drag of its strip (see dragWindow), kept on screen.
  Rect window(int id, Rect rect, const std::function<void(int)>& contents, std::string_view title);
  // Inside a window's contents: the part of the window (window coordinates)
  // that moves it when dragged.
  void dragWindow(Rect strip);

  // `style` is empty (no background) or "box".
  void beginHorizontal(std::string_view style = {}, Options options = {});
  void endHorizontal();
  void beginVertical(std::string_view style = {}, Options options = {});
  void endVertical();

  bool button(std::string_view text, Options options = {});
  // Returns the new value: flipped when the toggle was clicked.
  bool toggle(bool value, std::string_view text, Options options = {});
  void label(std::string_view text, Options options = {});
  void flexibleSpace();

  // A vertical scroll view; returns the scroll position after this frame's
  // drags. Content is laid out as a vertical group.
  Vector2 beginScrollView(Vector2 position, std::string_view style, Options options);
  void endScrollView();
  // For a list of `count` rows each exactly `rowHeight` high (a row made with
  // Height(rowHeight)), the first content of the current scroll view: stands
  // in for the rows out of sight and returns the ones to draw, so a long list
  // costs only what is visible.
  RowRange visibleRows(size_t count, float rowHeight);

 private:
  using Node = detail::Node;
  using Hit = detail::Hit;
  using Area = detail::Area;
  using Frame = detail::Frame;

  Node& add(int kind);
  void openGroup(int kind, std::string_view style, Options options);
  void closeGroup(int kind, std::string_view what);
  int64_t nextKey();
  void layoutArea(Area& area);
  void processEvent(const PointerEvent& event);
  const Hit* hitAt(float x, float y) const;

  float screenWidth_ = 1280;
  float screenHeight_ = 720;
  std::vector<DrawItem> drawList_;
  std::unique_ptr<Frame> frame_;
  // What the last frame drew that takes pointer input, in drawing order.
  std::vector<Hit> hits_;
  std::vector<Hit> nextHits_;
  // Content heights of scroll views in the last frame, by key.
  std::map<int64_t, float> scrollContent_;
  std::map<int64_t, float> nextScrollContent_;
  // Pointer state across frames.
  int64_t activeKey_ = 0;
  float lastX_ = 0, lastY_ = 0;
};

}  // namespace gh::engine::gui
