// Device facts and settings: what the engine knows of the machine and its
// screen.
#pragma once

namespace gh::engine {

struct Device {
  static constexpr int kSleepNever = -1;
  // Screen.sleepTimeout: seconds before the screen dims, or kSleepNever.
  int sleepTimeout = 0;
};

}  // namespace gh::engine
