// Starting and stopping the socket worker in tests without ever depending on
// a resolver or hanging on a worker that does not end.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "net/SocketManager.h"
#include "socket_test_peer.h"

namespace socket_test {

// The worker's family probe resolves this instead of the build's host
// name: a numeric address never reaches a name server.
inline constexpr const char* kNumericProbeHost = "127.0.0.1";

// Asks the worker to stop and waits for it up to `timeout`. A worker still
// running then would fail every later test, so the test binary ends at once
// with a failure.
inline void stopWorkerWithin(std::chrono::milliseconds timeout) {
  SocketManager::destroy();
  if (SocketManager::state().worker.stop(timeout)) return;
  std::fprintf(stderr, "FAILED: the socket worker did not end within %lld ms\n",
               static_cast<long long>(timeout.count()));
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace socket_test
