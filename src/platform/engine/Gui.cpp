/*
 * Runs an immediate-mode GUI: calls between beginFrame and endFrame add nodes to the current area,
 * the root or a window, and each finished tree is measured from the leaves up, then placed from
 * the top down into draw items and hit rectangles. beginFrame resolves pointer events against the
 * previous frame's rectangles, since the new ones do not exist yet, and stores the outcome by
 * control key until the matching call asks for it. Keys count controls in call order, so input
 * relies on successive frames making the same calls. Toggle values, scroll positions and window
 * rectangles stay with the caller, who passes back what was returned.
 */
#include "platform/engine/Gui.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <stdexcept>

#include "platform/Log.h"
#include "platform/Utf8.h"
#include "platform/engine/GuiRichText.h"

namespace gh::engine::gui {
namespace {

// Unscoped, so a kind converts to the int that add, openGroup and closeGroup take.
enum NodeKind { kHorizontal, kVertical, kScrollView, kButton, kToggle, kLabel, kFlexible, kSpacer };
// A Blocker is a window's body: it stops a press from reaching what lies behind, but does not
// become the active control.
enum class HitKind { Blocker, Strip, Button, Toggle, ScrollView };

// Widths are measured on at most this many bytes of a line: a label far
// wider than any screen costs no more than one that just fills it.
constexpr size_t kMeasuredBytes = 16 * 1024;

// The replacement character lies above the limit yet counts as narrow.
bool isWideCodePoint(char32_t cp) { return cp >= 0x2E80 && cp != kReplacementCharacter; }

float lineWidth(std::string_view line) {
  const auto* data = reinterpret_cast<const uint8_t*>(line.data());
  const size_t size = std::min(line.size(), kMeasuredBytes);
  float width = 0;
  // The loop has no step of its own: decodeUtf8At moves i past each character.
  for (size_t i = 0; i < size;)
    width += isWideCodePoint(decodeUtf8At(data, size, i)) ? Metrics::kWideGlyphWidth : Metrics::kGlyphWidth;
  return width;
}

// Rectangles that do not meet give a width or height of 0, not a negative one.
Rect intersect(const Rect& a, const Rect& b) {
  const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const float x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
  return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// The comparisons are strict, so rectangles that merely share an edge do not overlap.
bool overlaps(const Rect& a, const Rect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Case does not matter and an empty style means no box; an unknown name throws, so a misspelt
// style is not silently drawn plain.
bool isBoxStyle(std::string_view style) {
  if (style.empty()) return false;
  std::string lower(style);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower == "box") return true;
  throw std::invalid_argument("unknown GUI style '" + std::string(style) + "' (known: \"box\")");
}

// The window id goes into the high 32 bits, the ordinal into the low ones. Adding 2 gives the root
// area, window -1, a high part of 1, so its keys differ from 0, which activeKey_ uses for no
// control. Window 0 with ordinal 3 gives 2 * 2^32 + 3.
int64_t makeKey(int window, int64_t ordinal) { return (static_cast<int64_t>(window) + 2) << 32 | ordinal; }

}  // namespace

std::string_view drawKindName(DrawKind kind) {
  switch (kind) {
    case DrawKind::Window: return "window";
    case DrawKind::Box: return "box";
    case DrawKind::Button: return "button";
    case DrawKind::Toggle: return "toggle";
    case DrawKind::Label: return "label";
    case DrawKind::ScrollView: return "scrollview";
  }
  return "label";
}

TextSize measureText(std::string_view text) {
  // Markup is measured only on the part that counts for the width, so a
  // huge label is not parsed whole every frame.
  TextSize size;
  // Lines are counted over the whole text, so a label too long to be measured in full keeps its
  // full height. Empty text counts as one line.
  size.lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  const std::string plain = plainText(text.substr(0, std::min(text.size(), 4 * kMeasuredBytes)));
  std::string_view rest = plain;
  for (;;) {
    const size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    // The carriage return of a CRLF line end adds no width.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size.width = std::max(size.width, lineWidth(line));
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  return size;
}

// -- Frame state --------------------------------------------------------------

namespace detail {

// One element or group of the tree. Its key stays 0 unless it is a button, a toggle or a scroll
// view.
struct Node {
  NodeKind kind = kVertical;
  bool box = false;
  Options options;
  std::string text;
  Color color;
  bool on = false;
  int64_t key = 0;
  // Indices into the area's nodes rather than pointers, because the vector may reallocate as nodes
  // are added.
  std::vector<int> children;
  float width = 0, height = 0;  // measured
  float contentHeight = 0;      // scroll views
  Vector2 scroll;               // scroll views
  size_t trailingRows = 0;      // scroll views: rows below the visible ones
  float rowPitch = 0;
};

// A rectangle that takes presses, kept until the next frame's events have been resolved against
// it.
struct Hit {
  int64_t key = 0;
  HitKind kind = HitKind::Blocker;
  int window = -1;
  Rect rect;
};

// The tree and output of the root or of one window. Node 0 is an implicit vertical group that
// stays at the bottom of the open stack, so the top of the stack is the parent of whatever is
// added next.
struct Area {
  int window = -1;
  Rect inner;
  Rect clip;
  std::vector<Node> nodes;
  std::vector<int> open;
  // Raised before use, so controls start at 1 and 0 is left for the window's own blocker.
  int64_t ordinal = 0;
  std::vector<DrawItem> items;
  std::vector<Hit> hits;
  std::map<int64_t, float> scrollContent;

  Area(int windowId, Rect innerRect, Rect clipRect) : window(windowId), inner(innerRect), clip(clipRect) {
    nodes.emplace_back();
    open.push_back(0);
  }
};

// The state of one GUI pass; a null frame_ means that no pass is running. It lives on the heap and
// is not moved, since current may point at its own root.
struct Frame {
  Area root;
  std::vector<Area> windows;
  Area* current = nullptr;
  std::set<int64_t> clicked;
  // Pointer movement summed over all of the frame's events, by window id.
  std::map<int, std::pair<float, float>> windowMoves;
  std::map<int64_t, float> scrollMoves;

  explicit Frame(Rect screen) : root(-1, screen, screen) { current = &root; }
};

}  // namespace detail

// Defaulted here, where Frame and Hit are complete types, because creating and destroying the
// members needs their definitions.
Gui::Gui() = default;
Gui::~Gui() = default;

void Gui::setScreenSize(float width, float height) {
  screenWidth_ = width;
  screenHeight_ = height;
}

// -- Pointer events -----------------------------------------------------------

const Gui::Hit* Gui::hitAt(float x, float y) const {
  // Later hits lie in front, so the search runs from the end: a button is found before the scroll
  // view or window that holds it.
  for (auto it = hits_.rbegin(); it != hits_.rend(); ++it)
    if (it->rect.contains(x, y)) return &*it;
  return nullptr;
}

void Gui::processEvent(const PointerEvent& event) {
  // Pointer events measure y from the bottom of the screen, the GUI from the top: on a screen 600
  // high, 590 becomes 10.
  const float x = event.position.x, y = screenHeight_ - event.position.y;
  const Hit* active = nullptr;
  // Looked up afresh for each event. If the pressed control was not placed in the last frame,
  // active stays null and the release clicks nothing.
  for (const Hit& h : hits_)
    if (h.key == activeKey_) active = &h;
  if (event.type == PointerEvent::Type::Down) {
    const Hit* hit = hitAt(x, y);
    // A press on a blocker or on empty screen clears the key, so the drag that follows moves
    // nothing.
    activeKey_ = hit && hit->kind != HitKind::Blocker ? hit->key : 0;
  } else if (active) {
    const float dx = x - lastX_, dy = y - lastY_;
    if (active->kind == HitKind::Strip) {
      auto& move = frame_->windowMoves[active->window];
      move.first += dx;
      move.second += dy;
    } else if (active->kind == HitKind::ScrollView) {
      // Reached when the press landed on the view itself or on a label in it; a press on a button
      // or toggle inside makes that control active instead, and dragging does not scroll.
      frame_->scrollMoves[active->key] -= dy;  // content follows the finger
    }
    if (event.type == PointerEvent::Type::Up) {
      // A click needs the release over the same control as the press, so sliding off a button
      // cancels it.
      const Hit* hit = hitAt(x, y);
      if (hit && hit->key == activeKey_ && (hit->kind == HitKind::Button || hit->kind == HitKind::Toggle))
        frame_->clicked.insert(activeKey_);
    }
  }
  if (event.type == PointerEvent::Type::Up) activeKey_ = 0;
  lastX_ = x;
  lastY_ = y;
}

void Gui::beginFrame(const std::vector<PointerEvent>& events) {
  // Created before the events run, because processEvent writes clicks and moves into it. hits_
  // still holds the previous frame's rectangles at this point.
  frame_ = std::make_unique<Frame>(Rect{0, 0, screenWidth_, screenHeight_});
  nextHits_.clear();
  nextScrollContent_.clear();
  contentColor = Color{};
  for (const PointerEvent& e : events) processEvent(e);
}

void Gui::endFrame() {
  if (!frame_) return;
  Frame& f = *frame_;
  const size_t openGroups = f.root.open.size() - 1;
  if (f.current == &f.root) layoutArea(f.root);
  // Root first, then windows in call order: a later window is drawn over earlier ones and, as
  // hitAt searches from the end, also gets the press.
  drawList_ = std::move(f.root.items);
  hits_ = std::move(f.root.hits);
  for (Area& w : f.windows) {
    drawList_.insert(drawList_.end(), std::make_move_iterator(w.items.begin()), std::make_move_iterator(w.items.end()));
    hits_.insert(hits_.end(), w.hits.begin(), w.hits.end());
  }
  // Replaces the old heights, so a scroll view that was not placed this frame is forgotten. Keys
  // contain the window id, which keeps the areas' entries apart in the merge.
  scrollContent_ = std::move(f.root.scrollContent);
  for (Area& w : f.windows) scrollContent_.merge(w.scrollContent);
  frame_.reset();
  // The pass ends inside the engine's frame: the mistake is reported, and
  // what was drawn stands, as if the groups had been closed.
  if (openGroups > 0)
    Log::error("GUI pass ended with " + std::to_string(openGroups) + " group(s) still open");
}

// -- Building the tree --------------------------------------------------------

detail::Node& Gui::add(int kind) {
  if (!frame_) throw std::logic_error("GUI call outside the GUI pass");
  Area& area = *frame_->current;
  const int index = static_cast<int>(area.nodes.size());
  // May reallocate the vector, so the reference is taken afterwards; the one returned holds until
  // the next add.
  area.nodes.emplace_back();
  area.nodes[area.open.back()].children.push_back(index);
  Node& node = area.nodes.back();
  node.kind = static_cast<NodeKind>(kind);
  node.color = contentColor;
  return node;
}

int64_t Gui::nextKey() {
  Area& area = *frame_->current;
  // Only buttons, toggles and scroll views use up ordinals. Labels and plain groups can come and
  // go freely, but an extra button shifts the key of every control after it in the area, and a
  // press under way then belongs to another control.
  return makeKey(area.window, ++area.ordinal);
}

void Gui::openGroup(int kind, std::string_view style, Options options) {
  // Checked before the node is added, so a bad style throws without changing the tree.
  const bool box = isBoxStyle(style);
  Node& node = add(kind);
  node.box = box;
  node.options = options;
  Area& area = *frame_->current;
  area.open.push_back(static_cast<int>(area.nodes.size()) - 1);
}

void Gui::closeGroup(int kind, std::string_view what) {
  if (!frame_) throw std::logic_error("GUI call outside the GUI pass");
  Area& area = *frame_->current;
  // The bottom entry is the area's implicit group, which no call may close. The innermost open
  // group must be of the same kind, so groups have to close in reverse order.
  if (area.open.size() < 2 || area.nodes[area.open.back()].kind != kind)
    throw std::logic_error(std::string(what) + " without its begin");
  area.open.pop_back();
}

void Gui::beginHorizontal(std::string_view style, Options options) { openGroup(kHorizontal, style, options); }
void Gui::endHorizontal() { closeGroup(kHorizontal, "endHorizontal"); }
void Gui::beginVertical(std::string_view style, Options options) { openGroup(kVertical, style, options); }
void Gui::endVertical() { closeGroup(kVertical, "endVertical"); }

bool Gui::button(std::string_view text, Options options) {
  Node& node = add(kButton);
  node.text = text;
  node.options = options;
  node.key = nextKey();
  // True in the one pass whose events held the release. The text is not part of the key, so it may
  // change between frames.
  return frame_->clicked.contains(node.key);
}

bool Gui::toggle(bool value, std::string_view text, Options options) {
  Node& node = add(kToggle);
  node.text = text;
  node.options = options;
  node.key = nextKey();
  // The flipped value is not kept here: unless the caller passes it in next time, the toggle falls
  // back.
  node.on = frame_->clicked.contains(node.key) ? !value : value;
  return node.on;
}

void Gui::label(std::string_view text, Options options) {
  Node& node = add(kLabel);
  node.text = text;
  node.options = options;
}

// Takes up spare width in a row. A column hands out no spare height, so there it adds nothing but
// the spacing around it.
void Gui::flexibleSpace() { add(kFlexible); }

Vector2 Gui::beginScrollView(Vector2 position, std::string_view style, Options options) {
  openGroup(kScrollView, style, options);
  Area& area = *frame_->current;
  Node& node = area.nodes[area.open.back()];
  node.key = nextKey();
  float y = position.y;
  if (auto move = frame_->scrollMoves.find(node.key); move != frame_->scrollMoves.end()) y += move->second;
  // The limit comes from the content height of the last frame, as this frame's content is not yet
  // known. Content 500 high in a view 200 high stops at 300. Without a fixed height, or before the
  // first layout, there is no upper limit.
  if (auto last = scrollContent_.find(node.key); last != scrollContent_.end() && options.height >= 0)
    y = std::min(y, std::max(0.0f, last->second - options.height));
  node.scroll = {position.x, std::max(0.0f, y)};
  return node.scroll;
}

void Gui::endScrollView() {
  if (!frame_) throw std::logic_error("GUI call outside the GUI pass");
  Area& area = *frame_->current;
  if (area.open.size() >= 2 && area.nodes[area.open.back()].kind == kScrollView) {
    Node& view = area.nodes[area.open.back()];
    // Stands in for the rows that visibleRows left out at the bottom, and must be added while the
    // view is still open to become its child.
    if (view.trailingRows > 0) {
      // The column adds the spacing before the spacer itself, so one spacing is taken off: five
      // rows 20 high with spacing 4 need 5 * 24 - 4 = 116.
      const float height = static_cast<float>(view.trailingRows) * view.rowPitch - Metrics::kSpacing;
      // Cleared before add, which may reallocate the nodes and leave view dangling.
      view.trailingRows = 0;
      add(kSpacer).options.height = height;
    }
  }
  closeGroup(kScrollView, "endScrollView");
}

RowRange Gui::visibleRows(size_t count, float rowHeight) {
  if (!frame_) throw std::logic_error("GUI call outside the GUI pass");
  Area& area = *frame_->current;
  Node& view = area.nodes[area.open.back()];
  if (view.kind != kScrollView || !view.children.empty())
    throw std::logic_error("visibleRows must be the first content of a scroll view");
  // Written as a negation so that NaN is refused too.
  if (!(rowHeight > 0)) throw std::invalid_argument("visibleRows needs a row height above 0");
  // A view without a fixed height grows with its content, so all rows are drawn.
  if (view.options.height < 0) return {0, count};
  const float pitch = rowHeight + Metrics::kSpacing;
  // In a boxed view the rows begin one padding below the top edge.
  const float top = view.scroll.y - (view.box ? Metrics::kBoxPadding : 0);
  // Clamped as a double, because converting a negative or too large value to size_t is undefined.
  const auto clampRow = [count](double row) {
    return static_cast<size_t>(std::clamp(row, 0.0, static_cast<double>(count)));
  };
  // The range is half open. With rows 20 high, spacing 4, top at 100 and a view 120 high, first is
  // floor(80 / 24) + 1 = 4, since row 3 ends at 92, and last is ceil(220 / 24) = 10, since row 9
  // starts at 216. The caller has to draw just these rows, each rowHeight high, for the spacers to
  // add up.
  RowRange range;
  // Row i spans [i * pitch, i * pitch + rowHeight) below the content's top.
  range.first = clampRow(std::floor((top - rowHeight) / pitch) + 1);
  range.last = std::max(range.first, clampRow(std::ceil((top + view.options.height) / pitch)));
  view.trailingRows = count - range.last;
  view.rowPitch = pitch;
  // One spacing short, because the column adds it before the first row: 4 * 24 - 4 = 92, and row 4
  // lands at 96. view may dangle after this add.
  if (range.first > 0) add(kSpacer).options.height = static_cast<float>(range.first) * pitch - Metrics::kSpacing;
  return range;
}

// -- Windows ------------------------------------------------------------------

Rect Gui::window(int id, Rect rect, const std::function<void(int)>& contents, std::string_view title) {
  if (!frame_) throw std::logic_error("GUI call outside the GUI pass");
  if (frame_->current != &frame_->root)
    throw std::logic_error("GUI window " + std::to_string(id) + " opened inside window " +
                           std::to_string(frame_->current->window));
  if (auto move = frame_->windowMoves.find(id); move != frame_->windowMoves.end()) {
    // A dragged window keeps enough of its strip on screen to be dragged back.
    const float minX = Metrics::kMinVisibleStrip - rect.width;
    // std::clamp needs its lower bound not above the upper one, which a very narrow screen would
    // break.
    const float maxX = std::max(minX, screenWidth_ - Metrics::kMinVisibleStrip);
    rect.x = std::clamp(rect.x + move->second.first, minX, maxX);
    rect.y = std::clamp(rect.y + move->second.second, 0.0f, std::max(0.0f, screenHeight_ - Metrics::kStripHeight));
  }
  const Rect inner{rect.x + Metrics::kWindowPaddingX, rect.y + Metrics::kWindowPaddingTop,
                   std::max(0.0f, rect.width - 2 * Metrics::kWindowPaddingX),
                   std::max(0.0f, rect.height - Metrics::kWindowPaddingTop - Metrics::kWindowPaddingBottom)};
  Area area(id, inner, rect);
  // Must stay the first item: dragWindow reads the window's rectangle from it.
  area.items.push_back({DrawKind::Window, std::string(title), rect, contentColor, false, id, rect});
  // Pushed before the contents run, so that the window's strips and controls come later in the
  // list and win over it.
  area.hits.push_back({makeKey(id, 0), HitKind::Blocker, id, rect});
  frame_->current = &area;
  // current points at a local variable, so it must go back to the root even when contents throws.
  // In that case the window is left out of the frame.
  struct Restore {
    Frame& f;
    ~Restore() { f.current = &f.root; }
  } restore{*frame_};
  contents(id);
  if (area.open.size() > 1)
    Log::error("GUI window " + std::to_string(id) + " ended with " + std::to_string(area.open.size() - 1) +
               " group(s) still open");
  layoutArea(area);
  frame_->windows.push_back(std::move(area));
  return rect;
}

void Gui::dragWindow(Rect strip) {
  if (!frame_ || frame_->current == &frame_->root) throw std::logic_error("dragWindow outside a window");
  Area& area = *frame_->current;
  const Rect& window = area.items.front().rect;
  const Rect onScreen{window.x + strip.x, window.y + strip.y, strip.width, strip.height};
  // Bit 31 keeps the key apart from the blocker and from control ordinals. Strips of one window
  // share the key, and dragging any of them moves it. Control hits are added later, by layoutArea,
  // so a button over the strip still gets its press.
  area.hits.push_back({makeKey(area.window, 0) | (int64_t{1} << 31), HitKind::Strip, area.window,
                       intersect(onScreen, window)});
}

// -- Layout -------------------------------------------------------------------

namespace {

// Works on one area after its tree is complete. No node is added meanwhile, so the references held
// through the recursion stay valid.
struct Layout {
  std::vector<detail::Node>& nodes;
  std::vector<DrawItem>& items;
  std::vector<detail::Hit>& hits;
  std::map<int64_t, float>& scrollContent;
  int window;

  // A negative width means none was set. Labels and toggles keep their measured width in a row,
  // while in a column labels fill the width too.
  static bool stretchesInRow(const detail::Node& n) {
    return n.options.width < 0 && (n.kind == kButton || n.kind == kHorizontal || n.kind == kVertical ||
                                   n.kind == kScrollView);
  }
  static bool stretchesInColumn(const detail::Node& n) { return n.options.width < 0 && n.kind != kToggle; }

  // Children are measured before their group, whose size is made from theirs. A width or height
  // set in the options then replaces the result.
  void measure(detail::Node& n) {
    const float pad = n.box ? Metrics::kBoxPadding : 0;
    float w = 0, h = 0;
    switch (n.kind) {
      case kLabel: {
        const TextSize t = measureText(n.text);
        w = t.width + 2 * Metrics::kTextPadding;
        h = static_cast<float>(t.lines) * Metrics::kLineHeight + 2 * Metrics::kTextPadding;
        break;
      }
      case kButton: {
        const TextSize t = measureText(n.text);
        w = t.width + 2 * Metrics::kButtonPaddingX;
        h = std::max(Metrics::kControlHeight, static_cast<float>(t.lines) * Metrics::kLineHeight +
                                                  2 * Metrics::kTextPadding);
        break;
      }
      case kToggle: {
        const float text = n.text.empty() ? 0 : Metrics::kSpacing + measureText(n.text).width;
        w = Metrics::kCheckSize + text + 2 * Metrics::kTextPadding;
        h = Metrics::kControlHeight;
        break;
      }
      // Neither has a size of its own; a spacer gets its height from the options.
      case kFlexible:
      case kSpacer: break;
      case kHorizontal:
        for (size_t i = 0; i < n.children.size(); ++i) {
          detail::Node& c = nodes[n.children[i]];
          measure(c);
          w += c.width + (i > 0 ? Metrics::kSpacing : 0);
          h = std::max(h, c.height);
        }
        w += 2 * pad;
        h += 2 * pad;
        break;
      case kVertical:
      case kScrollView:
        for (size_t i = 0; i < n.children.size(); ++i) {
          detail::Node& c = nodes[n.children[i]];
          measure(c);
          w = std::max(w, c.width);
          h += c.height + (i > 0 ? Metrics::kSpacing : 0);
        }
        w += 2 * pad;
        h += 2 * pad;
        // The natural height including padding, kept apart from n.height, which a fixed height
        // replaces: the difference is what can be scrolled.
        n.contentHeight = h;
        break;
    }
    n.width = n.options.width >= 0 ? n.options.width : w;
    n.height = n.options.height >= 0 ? n.options.height : h;
  }

  void emit(const detail::Node& n, const Rect& rect, const Rect& clip) {
    DrawKind kind;
    // Blocker serves here as the mark for no hit, since no node produces one.
    HitKind hit = HitKind::Blocker;
    switch (n.kind) {
      case kButton: kind = DrawKind::Button, hit = HitKind::Button; break;
      case kToggle: kind = DrawKind::Toggle, hit = HitKind::Toggle; break;
      case kLabel: kind = DrawKind::Label; break;
      case kScrollView: kind = DrawKind::ScrollView, hit = HitKind::ScrollView; break;
      case kHorizontal:
      case kVertical:
        if (!n.box) return;
        kind = DrawKind::Box;
        break;
      default: return;
    }
    items.push_back({kind, n.text, rect, n.color, n.on, window, clip});
    // Cut to the clip, so the part of a button scrolled out of view cannot be pressed.
    if (hit != HitKind::Blocker) hits.push_back({n.key, hit, window, intersect(rect, clip)});
  }

  void arrange(detail::Node& n, const Rect& rect, const Rect& clip) {
    // Skips the whole subtree. A scroll view skipped here records no content height, so its next
    // beginScrollView has no upper limit.
    if (!overlaps(rect, clip)) return;
    emit(n, rect, clip);
    const float pad = n.box ? Metrics::kBoxPadding : 0;
    const Rect inner{rect.x + pad, rect.y + pad, std::max(0.0f, rect.width - 2 * pad),
                     std::max(0.0f, rect.height - 2 * pad)};
    if (n.kind == kHorizontal) {
      arrangeRow(n, inner, clip);
    } else if (n.kind == kVertical) {
      arrangeColumn(n, inner, clip);
    } else if (n.kind == kScrollView) {
      // Read by beginScrollView in the next frame to limit the scroll.
      scrollContent[n.key] = n.contentHeight;
      // Scrolling moves the content up: at a scroll of 50 it starts 50 above the view's inner top,
      // and the clip hides what sticks out.
      const Rect content{inner.x, inner.y - n.scroll.y, inner.width, n.contentHeight};
      arrangeColumn(n, content, intersect(clip, rect));
    }
  }

  void arrangeRow(detail::Node& n, const Rect& inner, const Rect& clip) {
    float used = 0;
    int flexible = 0, stretchy = 0;
    for (size_t i = 0; i < n.children.size(); ++i) {
      const detail::Node& c = nodes[n.children[i]];
      used += c.width + (i > 0 ? Metrics::kSpacing : 0);
      flexible += c.kind == kFlexible;
      stretchy += stretchesInRow(c);
    }
    // Spare width goes to the flexible spaces if there are any, else in equal parts to the
    // stretchable children. With 300 available and 180 used, two flexible spaces get 60 each;
    // without them, three buttons get 40 each. A row that is too wide gets nothing and runs over
    // on the right.
    const float extra = std::max(0.0f, inner.width - used);
    float x = inner.x;
    for (int index : n.children) {
      detail::Node& c = nodes[index];
      float w = c.width;
      if (flexible > 0 && c.kind == kFlexible) w += extra / static_cast<float>(flexible);
      if (flexible == 0 && stretchy > 0 && stretchesInRow(c)) w += extra / static_cast<float>(stretchy);
      // Children are cut to the row's inner height when that height was fixed.
      arrange(c, {x, inner.y, w, n.options.height >= 0 ? std::min(c.height, inner.height) : c.height}, clip);
      x += w + Metrics::kSpacing;
    }
  }

  void arrangeColumn(detail::Node& n, const Rect& inner, const Rect& clip) {
    float y = inner.y;
    for (int index : n.children) {
      detail::Node& c = nodes[index];
      // A child wider than the column keeps its width and runs over the right edge, where the clip
      // cuts it.
      const float w = stretchesInColumn(c) ? std::max(inner.width, c.width) : c.width;
      arrange(c, {inner.x, y, w, c.height}, clip);
      y += c.height + Metrics::kSpacing;
    }
  }
};

}  // namespace

void Gui::layoutArea(Area& area) {
  Layout layout{area.nodes, area.items, area.hits, area.scrollContent, area.window};
  Node& root = area.nodes.front();
  // Has to come first, as placing reads the measured sizes. The root node is not emitted, and its
  // children fill the area's inner rectangle whatever size was measured for the root.
  layout.measure(root);
  layout.arrangeColumn(root, area.inner, area.clip);
}

}  // namespace gh::engine::gui
