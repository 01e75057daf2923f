#include "platform/Log.h"

#include <cstdio>
#include <map>

namespace gh {
namespace {

struct LogState {
  std::recursive_mutex mutex;  // a subscriber may log again
  std::map<int, Log::Subscriber> subscribers;
  int nextId = 1;
  Log::Subscriber sink;
};

void printToStderr(const std::string& message, const std::string& stack, LogType type) {
  std::fprintf(stderr, "[%.*s] %s\n", static_cast<int>(logTypeLabel(type).size()), logTypeLabel(type).data(),
               message.c_str());
  if (!stack.empty()) std::fprintf(stderr, "%s\n", stack.c_str());
}

// Lives for the whole process on purpose: worker threads may log during exit.
LogState& state() {
  static LogState* s = [] {
    auto* created = new LogState;
    created->sink = printToStderr;
    return created;
  }();
  return *s;
}

}  // namespace

std::string_view logTypeLabel(LogType type) {
  switch (type) {
    case LogType::Error: return "Error";
    case LogType::Assert: return "Assert";
    case LogType::Warning: return "Warning";
    case LogType::Log: return "Info";
    case LogType::Exception: return "Exception";
  }
  return "Info";
}

void Log::write(LogType type, std::string_view message, std::string_view stack) {
  LogState& s = state();
  const std::string text(message);
  const std::string trace(stack);
  std::lock_guard lock(s.mutex);
  for (auto& [id, subscriber] : s.subscribers) subscriber(text, trace, type);
  if (s.sink) s.sink(text, trace, type);
}

int Log::subscribe(Subscriber subscriber) {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  const int id = s.nextId++;
  s.subscribers.emplace(id, std::move(subscriber));
  return id;
}

void Log::unsubscribe(int id) {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  s.subscribers.erase(id);
}

void Log::setSink(Subscriber sink) {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  s.sink = std::move(sink);
}

void Log::resetSink() { setSink(printToStderr); }

LogCapture::LogCapture() {
  id_ = Log::subscribe([this](const std::string& message, const std::string& stack, LogType type) {
    std::lock_guard lock(mutex_);
    entries_.push_back({message, stack, type});
  });
}

LogCapture::~LogCapture() { Log::unsubscribe(id_); }

std::vector<LogCapture::Entry> LogCapture::entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

bool LogCapture::contains(std::string_view text) const {
  std::lock_guard lock(mutex_);
  for (const auto& e : entries_)
    if (e.message.find(text) != std::string::npos) return true;
  return false;
}

bool LogCapture::contains(LogType type, std::string_view text) const {
  std::lock_guard lock(mutex_);
  for (const auto& e : entries_)
    if (e.type == type && e.message.find(text) != std::string::npos) return true;
  return false;
}

void LogCapture::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

}  // namespace gh
