// Application.logMessageReceived: one handler that receives every log entry
// as (message, stack trace, log type), on the main thread. Entries written
// on other threads wait in a queue for the next frame (or the next entry on
// the main thread), so they arrive in order and never call into scripts off
// the main thread. A handler that fails has its failure written to the log
// as an exception line; entries written while the handler runs are not
// handed back to it, so a handler that logs cannot recurse.
#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Callback.h"
#include "platform/Log.h"

namespace gh::engine {

class LogMessages {
 public:
  using Handler = Callback<void(std::string, std::string, LogType)>;

  // The main thread is the constructing thread.
  LogMessages();
  ~LogMessages();
  LogMessages(const LogMessages&) = delete;
  LogMessages& operator=(const LogMessages&) = delete;

  const Handler& handler() const { return handler_; }
  // Replaces the handler; an empty one stops the delivery.
  void setHandler(Handler handler);
  // Hands the queued entries of other threads to the handler (main thread).
  void pump();

 private:
  struct Entry {
    std::string message;
    std::string stack;
    LogType type;
  };
  void onEntry(const std::string& message, const std::string& stack, LogType type);
  void deliver(const Entry& entry);

  const std::thread::id mainThread_ = std::this_thread::get_id();
  Handler handler_;
  int subscription_ = -1;
  bool delivering_ = false;
  std::mutex mutex_;
  std::vector<Entry> queued_;
};

}  // namespace gh::engine
