#include "platform/engine/LogMessages.h"

#include <exception>

namespace gh::engine {

LogMessages::LogMessages() = default;

LogMessages::~LogMessages() {
  if (subscription_ >= 0) Log::unsubscribe(subscription_);
}

// The subscription, once made, stays until the destructor: the handler may
// be replaced from inside a delivery, which runs inside the log's own walk
// over its subscribers.
void LogMessages::setHandler(Handler handler) {
  handler_ = std::move(handler);
  if (handler_ && subscription_ < 0) {
    subscription_ = Log::subscribe(
        [this](const std::string& message, const std::string& stack, LogType type) { onEntry(message, stack, type); });
  }
  if (!handler_) {
    std::lock_guard lock(mutex_);
    queued_.clear();
  }
}

void LogMessages::onEntry(const std::string& message, const std::string& stack, LogType type) {
  if (std::this_thread::get_id() != mainThread_) {
    std::lock_guard lock(mutex_);
    queued_.push_back({message, stack, type});
    return;
  }
  if (!handler_ || delivering_) return;
  pump();
  deliver({message, stack, type});
}

void LogMessages::pump() {
  std::vector<Entry> entries;
  {
    std::lock_guard lock(mutex_);
    entries.swap(queued_);
  }
  for (const Entry& entry : entries) deliver(entry);
}

void LogMessages::deliver(const Entry& entry) {
  if (!handler_ || delivering_) return;
  const Handler handler = handler_;  // the handler may replace itself
  delivering_ = true;
  std::string failure;
  try {
    handler(entry.message, entry.stack, entry.type);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  // Written while delivering_ is still set: not handed back to the handler.
  if (!failure.empty()) Log::exception("Application.logMessageReceived: " + failure);
  delivering_ = false;
}

}  // namespace gh::engine
