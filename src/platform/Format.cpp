/*
 * Fills numbered message patterns through fmt and escapes raw bytes for one-line messages. A
 * pattern and its arguments must agree both ways: the loop in format() finds arguments without a
 * placeholder, and fmt finds placeholders without an argument.
 */
#include "platform/Format.h"

#include <fmt/args.h>
#include <fmt/format.h>

#include <stdexcept>

namespace gh {

std::string format(std::string_view pattern, std::initializer_list<std::string_view> args) {
  fmt::dynamic_format_arg_store<fmt::format_context> store;
  size_t index = 0;
  for (std::string_view arg : args) {
    // Appended, not "{" + ...: GCC 12 warns falsely (-Wrestrict) about a
    // literal prepended to a string at -O3.
    std::string placeholder = "{";
    placeholder += std::to_string(index);
    placeholder += '}';
    // The search is for the bare form, so a pattern that has only "{0:>5}" is refused for argument
    // 0.
    if (pattern.find(placeholder) == std::string_view::npos)
      throw std::logic_error("format: the pattern \"" + std::string(pattern) + "\" has no {" +
                             std::to_string(index) + "}");
    store.push_back(arg);
    ++index;
  }
  try {
    return fmt::vformat(pattern, store);
  } catch (const fmt::format_error& e) {
    throw std::logic_error("format: the pattern \"" + std::string(pattern) + "\" with " + std::to_string(index) +
                           " arguments: " + e.what());
  }
}

std::string printable(std::string_view text, size_t shown) {
  static const char* const kHex = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < text.size() && i < shown; ++i) {
    // Unsigned, so that bytes from 0x80 up do not turn negative and index outside kHex; 0xE4 gives
    // \xe4.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  // The limit counts input bytes, not the longer escaped output.
  if (text.size() > shown) out += "...";
  return out;
}

}  // namespace gh
