#include "platform/Callback.h"

#include <utility>
#include <vector>

namespace gh::detail {
namespace {

struct Deferred {
  const void* entries;
  void (*destroy)(const void*);
};

thread_local std::vector<Deferred> deferredEntries;

}  // namespace

void RunningCallbacks::release(const void* entries, void (*destroy)(const void*)) {
  if (depth_ == 0) {
    destroy(entries);
    return;
  }
  deferredEntries.push_back({entries, destroy});
  deferred_ = true;
}

// Freeing entries may free callbacks and even run one, which can defer more:
// the list is taken out before each round.
void RunningCallbacks::releaseDeferred() {
  while (deferred_) {
    deferred_ = false;
    for (const Deferred& d : std::exchange(deferredEntries, {})) d.destroy(d.entries);
  }
}

}  // namespace gh::detail
