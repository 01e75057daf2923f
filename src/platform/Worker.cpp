/*
 * Runs named bodies on threads that are stopped by request, never by force. Each start creates a
 * Run shared by the Worker, its thread and a process-wide registry, which owns the std::thread.
 * The thread marks its Run as ended when the body is over, and whoever then needs it gone joins it
 * through the registry. A thread can therefore outlive its Worker, and a drain still finds it.
 */
#include "platform/Worker.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "platform/Log.h"

namespace gh {

// One started thread: its stop request and its end, under one lock so that a
// sleeping body wakes at once when stop is requested.
struct Worker::Run {
  explicit Run(std::string workerName) : name(std::move(workerName)) {}

  // The stop is recorded twice: `stop` under the mutex, so a sleeper cannot miss it between
  // testing its condition and blocking, and `stopFlag` so that a busy body can poll without the
  // lock.
  void requestStop() {
    {
      std::lock_guard lock(mutex);
      stop = true;
    }
    stopFlag.store(true, std::memory_order_release);
    changed.notify_all();
  }
  bool stopRequested() const { return stopFlag.load(std::memory_order_acquire); }

  // The wake is remembered: when no sleep is in progress, the next sleepFor returns at once.
  void wake() {
    {
      std::lock_guard lock(mutex);
      woken = true;
    }
    changed.notify_all();
  }

  // Returns false once stop is requested, true after a timeout or a wake. Clearing `woken` uses up
  // the wake, and several wakes before one sleep count as one.
  bool sleepFor(std::chrono::milliseconds period) {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, period, [this] { return stop || woken; });
    woken = false;
    return !stop;
  }

  void markEnded() {
    {
      std::lock_guard lock(mutex);
      ended = true;
    }
    changed.notify_all();
  }
  bool hasEnded() {
    std::lock_guard lock(mutex);
    return ended;
  }
  // Takes a point in time rather than a duration, so that several waits in a row can share one
  // deadline.
  bool waitEnded(std::chrono::steady_clock::time_point until) {
    std::unique_lock lock(mutex);
    return changed.wait_until(lock, until, [this] { return ended; });
  }

  // The Run's own copy, since the thread may still log its name after the Worker is destroyed.
  const std::string name;
  std::thread::native_handle_type handle{};
  std::mutex mutex;
  std::condition_variable changed;
  bool stop = false;
  bool woken = false;
  bool ended = false;
  std::atomic<bool> stopFlag{false};
};

namespace {

constexpr auto kPreviousPoll = std::chrono::milliseconds(10);

// The threads themselves. Never destroyed: a thread left to end on its own
// may still be running while the process exits.
struct Registry {
  struct Entry {
    std::shared_ptr<Worker::Run> run;
    std::thread thread;
  };
  std::mutex mutex;
  std::vector<Entry> entries;

  void add(std::shared_ptr<Worker::Run> run, std::thread thread) {
    std::lock_guard lock(mutex);
    entries.push_back({std::move(run), std::move(thread)});
  }

  // Joins the thread of `run`, which has ended.
  void join(const Worker::Run* run) {
    // The thread is moved out under the lock but joined outside it, so a slow join does not block
    // other users of the registry. A second caller for the same run finds no entry and returns.
    std::thread thread;
    {
      std::lock_guard lock(mutex);
      const auto it = std::find_if(entries.begin(), entries.end(), [run](const Entry& e) { return e.run.get() == run; });
      if (it == entries.end()) return;
      thread = std::move(it->thread);
      entries.erase(it);
    }
    if (thread.joinable()) thread.join();
  }

  // A snapshot: callers can wait on the runs without holding the lock, and the shared pointers
  // keep each Run alive even if its entry is joined meanwhile.
  std::vector<std::shared_ptr<Worker::Run>> runs() {
    std::lock_guard lock(mutex);
    std::vector<std::shared_ptr<Worker::Run>> all;
    for (const Entry& e : entries) all.push_back(e.run);
    return all;
  }
};

Registry& registry() {
  // Destroying a std::thread that is still joinable calls std::terminate, which a static object
  // would risk at exit.
  static Registry* const shared = new Registry;
  return *shared;
}

}  // namespace

// -- Token ----------------------------------------------------------------------

bool Worker::Token::stopRequested() const { return run_.stopRequested(); }

bool Worker::Token::sleepFor(std::chrono::milliseconds period) const { return run_.sleepFor(period); }

// -- Worker ---------------------------------------------------------------------

Worker::Worker(std::string name) : name_(std::move(name)) {}

// Does not wait: a body that is still running keeps its registry entry, and its thread ends later
// on its own.
Worker::~Worker() {
  if (!run_) return;
  run_->requestStop();
  if (run_->hasEnded()) registry().join(run_.get());
}

// An ended run is joined first, and one still running without a stop request is an error. One that
// was asked to stop but has not ended is handed to the new thread, which waits for it, so start
// itself does not block.
void Worker::start(Body body) {
  std::shared_ptr<Run> previous;
  if (run_) {
    if (run_->hasEnded()) {
      registry().join(run_.get());
    } else if (!run_->stopRequested()) {
      throw std::logic_error("worker \"" + name_ + "\" is already running");
    } else {
      previous = run_;
    }
  }
  auto run = std::make_shared<Run>(name_);
  std::thread thread([run, previous = std::move(previous), body = std::move(body)]() mutable {
    // Shown by top -H, gdb and /proc; the kernel keeps 15 bytes.
    pthread_setname_np(pthread_self(), run->name.substr(0, 15).c_str());
    // The previous generation may still touch what this body will use.
    while (previous && !previous->waitEnded(std::chrono::steady_clock::now() + kPreviousPoll)) {
      // A stop during this wait gives up the start: the body below is skipped, but the run is
      // still marked as ended.
      if (run->stopRequested()) break;
    }
    if (previous && previous->hasEnded()) registry().join(previous.get());
    previous.reset();
    if (!run->stopRequested()) {
      // An exception leaving a thread's function would terminate the process, so it is logged and
      // ends only this worker.
      try {
        body(Token(*run));
      } catch (const std::exception& e) {
        Log::error("worker \"" + run->name + "\" ended: " + e.what());
      } catch (...) {
        Log::error("worker \"" + run->name + "\" ended: unknown error");
      }
    }
    run->markEnded();
  });
  // Taken before the move below, since a moved-from std::thread no longer has the handle.
  run->handle = thread.native_handle();
  registry().add(run, std::move(thread));
  run_ = std::move(run);
}

void Worker::requestStop() {
  if (run_) run_->requestStop();
}

void Worker::wake() {
  if (run_) run_->wake();
}

// On a timeout the run and its registry entry stay, so stop can be called again. Called from the
// worker's own body it waits out the deadline and returns false, because the run cannot end
// meanwhile.
bool Worker::stop(std::chrono::milliseconds deadline) {
  if (!run_) return true;
  run_->requestStop();
  if (!run_->waitEnded(std::chrono::steady_clock::now() + deadline)) return false;
  registry().join(run_.get());
  return true;
}

void Worker::stopOrThrow(std::chrono::milliseconds deadline) {
  if (!stop(deadline))
    throw std::runtime_error("worker \"" + name_ + "\" did not end within " + std::to_string(deadline.count()) + " ms");
}

// Stays true after a stop request until the thread has ended.
bool Worker::alive() const { return run_ && !run_->hasEnded(); }

bool Worker::stopRequested() const { return run_ && run_->stopRequested(); }

std::thread::native_handle_type Worker::nativeHandle() const { return run_ ? run_->handle : std::thread::native_handle_type{}; }

// -- Registry -------------------------------------------------------------------

std::vector<std::string> WorkerRegistry::drain(std::chrono::milliseconds deadline) {
  // One deadline for the whole drain: with 500 ms, if the first run takes 300, the rest have 200
  // left between them.
  const auto until = std::chrono::steady_clock::now() + deadline;
  const std::vector<std::shared_ptr<Worker::Run>> runs = registry().runs();
  // Everyone is asked before anyone is awaited, so the workers wind down in parallel.
  for (const auto& run : runs) run->requestStop();
  std::vector<std::string> left;
  for (const auto& run : runs) {
    if (run->waitEnded(until)) {
      registry().join(run.get());
    } else {
      left.push_back(run->name);
    }
  }
  return left;
}

std::vector<std::string> WorkerRegistry::running() {
  std::vector<std::string> names;
  for (const auto& run : registry().runs())
    if (!run->hasEnded()) names.push_back(run->name);
  return names;
}

}  // namespace gh
