// A failure on the Java side, as native code sees it: the throwable's class
// and message, and its stack text.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace gh::android {

class JavaException : public std::runtime_error {
 public:
  // frames innermost first, each "class.method(File.java)".
  JavaException(std::string throwableClass, const std::string& detail, const std::vector<std::string>& frames);

  // what() is the throwable as Java prints it: "java.lang.ClassNotFoundException: x".
  const std::string& throwableClass() const { return throwableClass_; }
  // One "\tat frame" line per frame, joined by newlines.
  const std::string& stackTrace() const { return stackTrace_; }

 private:
  std::string throwableClass_;
  std::string stackTrace_;
};

}  // namespace gh::android
