// The one guard where the engine calls into game code.
//
// Lifecycle calls, task steps, posted functions and the delivery callbacks
// that components run from their frame ticks all go through
// `guardFrameCall`: a failure (a script error, any exception) is written to
// the engine log as an exception line, "<what> failed: <message>" with the
// script's traceback, and goes no further, so the frame goes on. Nothing a
// script does can end the process.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace gh {

// An error that carries a traceback apart from its message; what() is both.
// The script host's ScriptError is one.
class TracedError : public std::runtime_error {
 public:
  explicit TracedError(std::string message, std::string traceback = {})
      : std::runtime_error(traceback.empty() ? message : message + "\n" + traceback),
        message_(std::move(message)),
        traceback_(std::move(traceback)) {}

  const std::string& message() const { return message_; }
  const std::string& traceback() const { return traceback_; }

 private:
  std::string message_;
  std::string traceback_;
};

// Logs the exception being handled as the guard does. Only inside a catch.
void logFrameFailure(std::string_view what) noexcept;

// Runs `call`; true when it returned, false when it failed (and was logged).
template <class F>
bool guardFrameCall(std::string_view what, F&& call) noexcept {
  try {
    std::forward<F>(call)();
    return true;
  } catch (...) {
    logFrameFailure(what);
    return false;
  }
}

}  // namespace gh
