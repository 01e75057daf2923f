// Message patterns with numbered placeholders: "{0} 不是压缩文件",
// "bad argument #{0} to '{1}' ({2})". The design's texts number their
// placeholders the way fmt does, so fmt fills them in.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace gh {

// `pattern` with "{i}" replaced by args[i]. Throws std::logic_error naming the
// pattern when it has no "{i}" for one of the arguments or names one it is
// not given: a message that would lose a value or show a raw placeholder.
std::string format(std::string_view pattern, std::initializer_list<std::string_view> args);

// Outside bytes made fit for a one-line message: printable ASCII as it is
// (with '"' and '\\' escaped), every other byte as \xNN, and only the first
// `shown` bytes, then "...".
std::string printable(std::string_view text, size_t shown = 24);

}  // namespace gh
