// A failed script call, as the native caller sees it.
#pragma once

#include <stdexcept>
#include <string>

namespace gh::lua {

// what() is the message followed by the Lua traceback (when there is one).
class ScriptError : public std::runtime_error {
 public:
  explicit ScriptError(std::string message, std::string traceback = {})
      : std::runtime_error(traceback.empty() ? message : message + "\n" + traceback),
        message_(std::move(message)),
        traceback_(std::move(traceback)) {}

  const std::string& message() const { return message_; }
  const std::string& traceback() const { return traceback_; }

 private:
  std::string message_;
  std::string traceback_;
};

}  // namespace gh::lua
