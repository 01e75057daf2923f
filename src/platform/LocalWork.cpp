/*
 * Keeps one process-wide count of pending work, which begin() and end() change and waitIdle()
 * waits on. Workers blocked on the main thread are counted separately and set off against it.
 */
#include "platform/LocalWork.h"

#include <condition_variable>
#include <map>
#include <mutex>

namespace gh {
namespace {

struct Pending {
  std::mutex mutex;
  std::condition_variable changed;
  std::map<std::string, int> byName;
  int count = 0;
  int waitingForMainThread = 0;

  void add(const std::string& name, int delta) {
    {
      std::lock_guard lock(mutex);
      count += delta;
      // Erased at zero, so that the map names pending work only.
      if ((byName[name] += delta) == 0) byName.erase(name);
    }
    changed.notify_all();
  }
  void addMainThreadWaiter(int delta, const std::function<void()>& publish = {}) {
    {
      std::lock_guard lock(mutex);
      // Runs under the mutex, so waitIdle() cannot see the call posted but the worker not yet
      // counted. It must not call back into LocalWork, which would lock the same mutex again.
      if (publish) publish();
      waitingForMainThread += delta;
    }
    changed.notify_all();
  }
};

// Lives for the whole process: workers left running at exit may still end
// their work.
Pending& pending() {
  static Pending* shared = new Pending;
  return *shared;
}

}  // namespace

void LocalWork::begin() {
  // The exchange lets only the first of repeated calls change the count.
  if (!pending_.exchange(true)) pending().add(name_, 1);
}

void LocalWork::end() {
  if (pending_.exchange(false)) pending().add(name_, -1);
}

std::vector<std::string> LocalWork::waitIdle(std::chrono::milliseconds limit) {
  Pending& p = pending();
  std::unique_lock lock(p.mutex);
  // With two pending and one waiting for the main thread this goes on waiting; with one and one it
  // is idle.
  if (p.changed.wait_for(lock, limit, [&p] { return p.count <= p.waitingForMainThread; })) return {};
  std::vector<std::string> names;
  for (const auto& [name, count] : p.byName) names.push_back(name);
  return names;
}

void LocalWork::enterMainThreadWait(const std::function<void()>& publish) {
  pending().addMainThreadWaiter(1, publish);
}

void LocalWork::leaveMainThreadWait() { pending().addMainThreadWaiter(-1); }

}  // namespace gh
