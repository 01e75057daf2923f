// Rich-text markup of GUI labels: <b>, <i>, <size=N> and <color=NAME>,
// <color=#RRGGBB> or <color=#RRGGBBAA>, each closed by its </tag>. A tag
// that is unknown, malformed or without its partner is ordinary text, so any
// string can be drawn.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Ui.h"

namespace gh::engine::gui {

struct TextRun {
  std::string_view text;  // a slice of the parsed string
  bool bold = false;
  bool italic = false;
  Color color;
  float size = 0;  // 0: the style's own size
};

// The runs of `text` drawn in `base` unless a colour tag says otherwise.
std::vector<TextRun> parseRichText(std::string_view text, Color base);

// The text without its markup.
std::string plainText(std::string_view text);

}  // namespace gh::engine::gui
