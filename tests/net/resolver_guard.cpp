/*
 * Stands in for getaddrinfo, so that tests can see which host names were looked up and can make
 * one name hang. A numeric, empty or null node goes straight on to the C library; another name is
 * recorded first, for takeNamesLookedUp to collect. The name kHeldName is not passed on: its
 * caller blocks until releaseHeldLookups or a 30-second limit, then gets a failure. One mutex
 * guards the recorded names, the hold flag and the count of waiting callers.
 */
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netdb.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <utility>

#include "ResolverGuard.h"

namespace resolver_guard {
namespace {

std::mutex mutex;
std::condition_variable released;
bool holding = false;
int waiting = 0;

std::vector<std::string>& names() {
  static std::vector<std::string> recorded;
  return recorded;
}

bool numeric(const char* node) {
  unsigned char address[sizeof(in6_addr)];
  return inet_pton(AF_INET, node, address) == 1 || inet_pton(AF_INET6, node, address) == 1;
}

}  // namespace

std::vector<std::string> takeNamesLookedUp() {
  std::lock_guard lock(mutex);
  return std::exchange(names(), {});
}

void holdLookups() {
  std::lock_guard lock(mutex);
  holding = true;
}

void releaseHeldLookups() {
  {
    std::lock_guard lock(mutex);
    holding = false;
  }
  released.notify_all();
}

int heldLookups() {
  std::lock_guard lock(mutex);
  return waiting;
}

// The lookup of kHeldName.
int waitAsHeld() {
  std::unique_lock lock(mutex);
  ++waiting;
  // The wait gives up the mutex while it sleeps, so heldLookups can see the raised count. Without
  // a hold it returns at once.
  released.wait_for(lock, std::chrono::seconds(30), [] { return !holding; });
  --waiting;
  return EAI_AGAIN;
}

}  // namespace resolver_guard

// Found before the C library's: the executable's own definition wins.
extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result) {
  using Real = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "getaddrinfo"));
  if (node != nullptr && std::strcmp(node, resolver_guard::kHeldName) == 0) return resolver_guard::waitAsHeld();
  if (node != nullptr && *node != '\0' && !resolver_guard::numeric(node)) {
    std::lock_guard lock(resolver_guard::mutex);
    resolver_guard::names().emplace_back(node);
  }
  return real(node, service, hints, result);
}
