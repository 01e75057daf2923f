/*
 * Writes GUI draw items as JSON text, one item per line, and saves that text to a file.
 */
#include "app/player_GuiDump.h"

#include <fstream>
#include <nlohmann/json.hpp>

namespace gh::app {

std::string guiDrawListJson(const std::vector<gh::engine::gui::DrawItem>& items) {
  // One control per line, its fields in the documented order.
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    const auto& item = items[i];
    // ordered_json keeps the fields in this order; the plain json type would sort them by key.
    const nlohmann::ordered_json entry{{"kind", gh::engine::gui::drawKindName(item.kind)},
                                       {"text", item.text},
                                       {"rect", {item.rect.x, item.rect.y, item.rect.width, item.rect.height}},
                                       {"color", {item.color.r, item.color.g, item.color.b, item.color.a}},
                                       {"on", item.on},
                                       {"window", item.window}};
    out += i == 0 ? "\n  " : ",\n  ";
    // Log lines may carry any bytes: broken UTF-8 is written as U+FFFD.
    out += entry.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  }
  // No items give "[]" on one line; otherwise the closing bracket gets its own line.
  out += items.empty() ? "]" : "\n]";
  return out;
}

bool writeGuiDump(const std::vector<gh::engine::gui::DrawItem>& items, const std::string& path) {
  std::ofstream out(path, std::ios::trunc | std::ios::binary);
  out << guiDrawListJson(items) << "\n";
  // Closing flushes the buffer, so a write that fails only now still shows in the stream state
  // tested below.
  out.close();
  return static_cast<bool>(out);
}

}  // namespace gh::app
