// The engine log: five levels, subscribers and one sink.
//
// Every subsystem writes here; the player's sink prints "[Info] ...",
// "[Warning] ..." and so on, and the debug console subscribes to capture it.
// Safe to call from any thread. The sink sees every entry at once, on the
// thread that wrote it. Subscribers see entries on the main thread only, in
// the order they were written: a line written on another thread waits in a
// queue until `deliverPending`, which each engine frame runs first (and any
// main-thread write before its own line).
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace gh {

enum class LogType { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4 };

// The label the player prints for a level: "Info", "Warning", ...
std::string_view logTypeLabel(LogType type);

class Log {
 public:
  using Subscriber = std::function<void(const std::string& message, const std::string& stack, LogType type)>;

  static void log(std::string_view message) { write(LogType::Log, message); }
  static void warning(std::string_view message) { write(LogType::Warning, message); }
  static void error(std::string_view message) { write(LogType::Error, message); }
  static void assertion(std::string_view message) { write(LogType::Assert, message); }
  static void exception(std::string_view message, std::string_view stack = {}) {
    write(LogType::Exception, message, stack);
  }
  static void write(LogType type, std::string_view message, std::string_view stack = {});

  // Main thread: hands the queued lines of other threads to the subscribers.
  // Does nothing on any other thread.
  static void deliverPending();

  // Returns an id for `unsubscribe`.
  static int subscribe(Subscriber subscriber);
  static void unsubscribe(int id);

  // The sink sees every entry (a main-thread one after the subscribers); by
  // default it prints to stderr. Tests silence it or capture it.
  static void setSink(Subscriber sink);
  static void resetSink();
};

// Collects log entries for the lifetime of the object; handy in tests. Reading
// it on the main thread first takes in the lines queued by other threads.
class LogCapture {
 public:
  struct Entry {
    std::string message;
    std::string stack;
    LogType type;
  };
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<Entry> entries() const;
  bool contains(std::string_view text) const;  // any message containing text
  bool contains(LogType type, std::string_view text) const;
  void clear();

 private:
  int id_;
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};

}  // namespace gh
