/*
 * Builds the two texts of a Java failure from its parts: the what() line, such as
 * "java.io.IOException: x", and the stack text.
 */
#include "platform/android/JavaException.h"

namespace gh::android {
namespace {

std::string describe(const std::string& throwableClass, const std::string& detail) {
  return detail.empty() ? throwableClass : throwableClass + ": " + detail;
}

std::string stackText(const std::vector<std::string>& frames) {
  std::string out;
  for (const std::string& frame : frames) {
    if (!out.empty()) out += '\n';
    out += "\tat " + frame;
  }
  return out;
}

}  // namespace

// The base class is initialized first, so describe reads throwableClass before it is moved into
// the member.
JavaException::JavaException(std::string throwableClass, const std::string& detail,
                             const std::vector<std::string>& frames)
    : std::runtime_error(describe(throwableClass, detail)),
      throwableClass_(std::move(throwableClass)),
      stackTrace_(stackText(frames)) {}

}  // namespace gh::android
