// A font as scripts see it: its name and the size its glyphs were made at.
#pragma once

#include <string>

namespace gh::engine {

struct Font {
  std::string name;
  int fontSize = 16;
};

}  // namespace gh::engine
