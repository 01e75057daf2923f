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

}  // namespace gh
