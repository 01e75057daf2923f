#include "platform/engine/LogMessages.h"

#include <exception>

namespace gh::engine {

LogMessages::~LogMessages() {
  if (subscription_ >= 0) Log::unsubscribe(subscription_);
}

void LogMessages::setHandler(Handler handler) {
  handler_ = std::move(handler);
  if (handler_ && subscription_ < 0) {
    subscription_ = Log::subscribe(
        [this](const std::string& message, const std::string& stack, LogType type) { deliver(message, stack, type); });
  }
}

void LogMessages::deliver(const std::string& message, const std::string& stack, LogType type) {
  if (!handler_ || delivering_) return;
  const Handler handler = handler_;  // the handler may replace itself
  delivering_ = true;
  std::string failure;
  try {
    handler(message, stack, type);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  // Written while delivering_ is still set: not handed back to the handler.
  if (!failure.empty()) Log::exception("Application.logMessageReceived: " + failure);
  delivering_ = false;
}

}  // namespace gh::engine
