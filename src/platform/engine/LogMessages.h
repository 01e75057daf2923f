// Application.logMessageReceived: one handler that receives every log entry
// as (message, stack trace, log type), on the main thread (the log hands
// lines of other threads over in the next frame). A handler that fails has
// its failure written to the log as an exception line; entries written
// while the handler runs are not handed back to it, so a handler that logs
// cannot recurse.
#pragma once

#include <string>

#include "platform/Callback.h"
#include "platform/Log.h"

namespace gh::engine {

class LogMessages {
 public:
  using Handler = Callback<void(std::string, std::string, LogType)>;

  LogMessages() = default;
  ~LogMessages();
  LogMessages(const LogMessages&) = delete;
  LogMessages& operator=(const LogMessages&) = delete;

  const Handler& handler() const { return handler_; }
  // Replaces the handler; an empty one stops the delivery.
  void setHandler(Handler handler);

 private:
  void deliver(const std::string& message, const std::string& stack, LogType type);

  Handler handler_;
  int subscription_ = -1;
  bool delivering_ = false;
};

}  // namespace gh::engine
