// The immediate-mode GUI's draw list painted over the frame in list order,
// each control inside its clip rectangle: windows with their title strip,
// boxes, buttons, toggles with their check, labels with rich text. GUI
// coordinates are frame pixels already (origin top left, y down).
#pragma once

#include <vector>

#include "platform/engine/Gui.h"
#include "platform/engine/render/TextPainter.h"

namespace gh::engine::render {

// The look of the controls, in one place.
struct GuiStyle {
  static constexpr int kFontSize = 13;
  static constexpr Rgba8 kWindow{40, 40, 40, 235};
  static constexpr Rgba8 kWindowEdge{96, 96, 96, 255};
  static constexpr Rgba8 kBox{16, 16, 16, 120};
  static constexpr Rgba8 kButton{72, 72, 72, 240};
  static constexpr Rgba8 kButtonEdge{120, 120, 120, 255};
  static constexpr Rgba8 kCheckMark{225, 225, 225, 255};
};

class GuiPainter {
 public:
  GuiPainter(Raster& raster, TextPainter& text, GlyphCache& glyphs) : raster_(raster), text_(text), glyphs_(glyphs) {}

  void paint(const std::vector<gui::DrawItem>& items);

 private:
  void paintItem(const gui::DrawItem& item);
  // Rich text from the top left of `area`, line by line.
  void richText(const gui::DrawItem& item, float x, float y);
  // Plain text centred in `area` (one line, or the lines stacked).
  void centredText(std::string_view text, const Area& area, Rgba8 color);

  Raster& raster_;
  TextPainter& text_;
  GlyphCache& glyphs_;
};

}  // namespace gh::engine::render
