/*
 * Turns GUI draw items into fills, strokes and text on the raster. Each item sets its own clip,
 * which replaces the one before, and the reset at the end gives the whole frame back to later
 * drawing. Windows and buttons centre their plain text, while toggles and labels go through
 * richText, which carries the pen from run to run. Both text paths step by the layout's fixed line
 * height, whatever the font size.
 */
#include "platform/engine/render/GuiPainter.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/GuiRichText.h"

namespace gh::engine::render {
namespace {

using gui::Metrics;

Area area(const gui::Rect& r) { return {r.x, r.y, r.width, r.height}; }

// The baseline of a GUI text line whose box starts at `top`: the font's
// line centred in the layout's line height.
float baselineIn(float top, const LineMetrics& m) {
  // With a line height of 20, ascent 12 and descent 4, 4 pixels are left over, 2 on each side, and
  // the baseline lands at top + 14.
  return top + (Metrics::kLineHeight - (m.ascent + m.descent)) / 2 + m.ascent;
}

}  // namespace

void GuiPainter::paint(const std::vector<gui::DrawItem>& items) {
  for (const gui::DrawItem& item : items) {
    raster_.setClip(area(item.clip));
    paintItem(item);
  }
  raster_.resetClip();
}

void GuiPainter::paintItem(const gui::DrawItem& item) {
  const Area r = area(item.rect);
  const Rgba8 ink = toRgba8(item.color);
  switch (item.kind) {
    case gui::DrawKind::Window: {
      raster_.fillRect(r, GuiStyle::kWindow);
      // The edge follows the fill, which would otherwise paint over it.
      raster_.strokeRect(r, 1, GuiStyle::kWindowEdge);
      centredText(gui::plainText(item.text), {r.x, r.y, r.width, Metrics::kWindowPaddingTop}, ink);
      break;
    }
    case gui::DrawKind::Box: raster_.fillRect(r, GuiStyle::kBox); break;
    case gui::DrawKind::Button:
      raster_.fillRect(r, GuiStyle::kButton);
      raster_.strokeRect(r, 1, GuiStyle::kButtonEdge);
      centredText(gui::plainText(item.text), r, ink);
      break;
    case gui::DrawKind::Toggle: {
      const float size = Metrics::kCheckSize;
      const Area check{r.x + Metrics::kTextPadding, r.y + (r.height - size) / 2, size, size};
      raster_.fillRect(check, GuiStyle::kButton);
      raster_.strokeRect(check, 1, GuiStyle::kButtonEdge);
      // The mark is inset by 3 on each side, hence the 6 taken from its size.
      if (item.on) raster_.fillRect({check.x + 3, check.y + 3, size - 6, size - 6}, GuiStyle::kCheckMark);
      // Only the first line is centred on the toggle; further lines run on below it.
      richText(item, check.x + size + Metrics::kSpacing, r.y + (r.height - Metrics::kLineHeight) / 2);
      break;
    }
    case gui::DrawKind::Label:
      richText(item, r.x + Metrics::kTextPadding, r.y + Metrics::kTextPadding);
      break;
    case gui::DrawKind::ScrollView: break;  // only clips what lies inside it
  }
}

void GuiPainter::richText(const gui::DrawItem& item, float x, float y) {
  const float left = x;
  float top = y;
  for (const gui::TextRun& run : gui::parseRichText(item.text, item.color)) {
    // A size of 0 or less means the style's own. The cap comes before rounding, so a huge size
    // never reaches the conversion to int.
    const int size = run.size > 0 ? static_cast<int>(std::lround(std::min(run.size, 256.0f))) : GuiStyle::kFontSize;
    const LineMetrics m = glyphs_.metrics(size);
    const Rgba8 color = toRgba8(run.color);
    std::string_view rest = run.text;
    for (;;) {
      const size_t nl = rest.find('\n');
      // The returned x is where the next run goes on, so runs of different style share a line;
      // only a newline sets x back to the left edge.
      x = text_.drawLine(rest.substr(0, nl), x, baselineIn(top, m), size, color, {run.bold, run.italic});
      if (nl == std::string_view::npos) break;
      rest.remove_prefix(nl + 1);
      x = left;
      top += Metrics::kLineHeight;
    }
  }
}

void GuiPainter::centredText(std::string_view text, const Area& a, Rgba8 color) {
  const LineMetrics m = glyphs_.metrics(GuiStyle::kFontSize);
  const int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  // Lines taller together than the area start above it by half the excess, and the item's clip
  // cuts what sticks out.
  float top = a.y + (a.height - lines * Metrics::kLineHeight) / 2;
  for (;;) {
    const size_t nl = text.find('\n');
    const std::string_view line = text.substr(0, nl);
    const float width = text_.lineWidth(line, GuiStyle::kFontSize);
    text_.drawLine(line, a.x + (a.width - width) / 2, baselineIn(top, m), GuiStyle::kFontSize, color);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
    top += Metrics::kLineHeight;
  }
}

}  // namespace gh::engine::render
