/*
 * Sends each line to two outlets: the sink, called at once on the writing thread, and the
 * subscribers, called on the main thread only. Lines from other threads are queued for the
 * subscribers until deliverPending() runs on the main thread, either directly or through the next
 * write there. Shared state is guarded by one mutex, which is released before any sink or
 * subscriber is called.
 */
#include "platform/Log.h"

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace gh {
namespace {

using SubscriberList = std::vector<std::shared_ptr<const Log::Subscriber>>;

struct QueuedEntry {
  std::string message;
  std::string stack;
  LogType type;
};

// No lock is held while a subscriber or the sink runs, so either may log
// again. Lists are replaced, never changed, so a call in progress keeps
// the list it started with.
struct LogState {
  std::mutex mutex;
  // Keyed by rising id, so subscribers are called in the order they subscribed.
  std::map<int, std::shared_ptr<const Log::Subscriber>> subscribers;
  std::shared_ptr<const SubscriberList> list = std::make_shared<const SubscriberList>();
  int nextId = 1;
  // Lines written off the main thread, for the subscribers, in order.
  std::vector<QueuedEntry> queued;
  std::shared_ptr<const Log::Subscriber> sink;
};

void printToStderr(const std::string& message, const std::string& stack, LogType type) {
  // The label is a string_view, which need not end in a null byte, so its length is passed along.
  std::fprintf(stderr, "[%.*s] %s\n", static_cast<int>(logTypeLabel(type).size()), logTypeLabel(type).data(),
               message.c_str());
  if (!stack.empty()) std::fprintf(stderr, "%s\n", stack.c_str());
}

// Lives for the whole process on purpose: worker threads may log during exit.
LogState& state() {
  static LogState* s = [] {
    auto* created = new LogState;
    created->sink = std::make_shared<const Log::Subscriber>(printToStderr);
    return created;
  }();
  return *s;
}

// The thread that runs static initialisation, which is the one main() and
// the engine's frames run on.
const std::thread::id mainThread = std::this_thread::get_id();

// The caller must hold the mutex. A fresh list is built because notify() may be walking the old
// one without a lock.
void rebuildList(LogState& s) {
  auto list = std::make_shared<SubscriberList>();
  for (const auto& [id, subscriber] : s.subscribers) list->push_back(subscriber);
  s.list = std::move(list);
}

// Works on the list as it was at the start: a subscriber removed during the round is still called
// in it, and one added has to wait for the next line.
void notify(const std::string& message, const std::string& stack, LogType type) {
  LogState& s = state();
  std::shared_ptr<const SubscriberList> list;
  {
    std::lock_guard lock(s.mutex);
    list = s.list;
  }
  for (const auto& subscriber : *list) (*subscriber)(message, stack, type);
}

void writeToSink(const std::string& message, const std::string& stack, LogType type) {
  LogState& s = state();
  std::shared_ptr<const Log::Subscriber> sink;
  {
    std::lock_guard lock(s.mutex);
    sink = s.sink;
  }
  // An empty function set as the sink silences this outlet.
  if (sink && *sink) (*sink)(message, stack, type);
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
  // Reached only by a value outside the enumerators.
  return "Info";
}

void Log::write(LogType type, std::string_view message, std::string_view stack) {
  const std::string text(message);
  const std::string trace(stack);
  if (std::this_thread::get_id() == mainThread) {
    deliverPending();  // older lines from other threads first
    notify(text, trace, type);
    writeToSink(text, trace, type);
    return;
  }
  // Called before the lock is taken, since writeToSink() takes the same mutex.
  writeToSink(text, trace, type);
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  // Nothing is queued while there are no subscribers, so the queue does not grow unread, and a
  // later subscriber misses those lines.
  if (!s.list->empty()) s.queued.push_back({text, trace, type});
}

void Log::deliverPending() {
  // Off the main thread this does nothing, and the lines stay queued.
  if (std::this_thread::get_id() != mainThread) return;
  LogState& s = state();
  std::vector<QueuedEntry> batch;
  {
    std::lock_guard lock(s.mutex);
    if (s.queued.empty()) return;
    // Taking the whole batch out lets a subscriber log again: the nested call finds these lines
    // gone and does not deliver them twice.
    batch.swap(s.queued);
  }
  for (const QueuedEntry& entry : batch) notify(entry.message, entry.stack, entry.type);
}

int Log::subscribe(Subscriber subscriber) {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  // Ids start at 1 and are not reused, so a stale id cannot remove a later subscriber.
  const int id = s.nextId++;
  s.subscribers.emplace(id, std::make_shared<const Subscriber>(std::move(subscriber)));
  rebuildList(s);
  return id;
}

void Log::unsubscribe(int id) {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  s.subscribers.erase(id);
  rebuildList(s);
}

void Log::setSink(Subscriber sink) {
  LogState& s = state();
  auto shared = std::make_shared<const Subscriber>(std::move(sink));
  std::lock_guard lock(s.mutex);
  s.sink = std::move(shared);
}

void Log::resetSink() { setSink(printToStderr); }

// The subscriber holds a bare this pointer, so the destructor has to unsubscribe.
LogCapture::LogCapture() {
  id_ = Log::subscribe([this](const std::string& message, const std::string& stack, LogType type) {
    std::lock_guard lock(mutex_);
    entries_.push_back({message, stack, type});
  });
}

LogCapture::~LogCapture() { Log::unsubscribe(id_); }

std::vector<LogCapture::Entry> LogCapture::entries() const {
  // Delivered before mutex_ is taken, because delivery runs this capture's own subscriber, which
  // locks it too. Off the main thread the result lacks lines still queued.
  Log::deliverPending();
  std::lock_guard lock(mutex_);
  return entries_;
}

bool LogCapture::contains(std::string_view text) const {
  Log::deliverPending();
  std::lock_guard lock(mutex_);
  for (const auto& e : entries_)
    if (e.message.find(text) != std::string::npos) return true;
  return false;
}

bool LogCapture::contains(LogType type, std::string_view text) const {
  Log::deliverPending();
  std::lock_guard lock(mutex_);
  for (const auto& e : entries_)
    if (e.type == type && e.message.find(text) != std::string::npos) return true;
  return false;
}

// Does not deliver first, so a line queued before the call can still turn up afterwards.
void LogCapture::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

}  // namespace gh
