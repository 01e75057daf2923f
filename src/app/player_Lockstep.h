// Lockstep frames (`gamehost run --lockstep`, the default with --fps 0):
// before each frame the player waits until the local background work handed
// off in earlier frames (package reads, URL requests, decoding) has its
// result, so every result is delivered in the same frame on every run.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace gh::app {

// Waits up to `limit`; nullopt when all local work finished, else the
// one-line reason naming the work still pending.
std::optional<std::string> waitForLocalWork(std::chrono::milliseconds limit);

}  // namespace gh::app
