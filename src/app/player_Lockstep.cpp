/*
 * Waits up to the limit for local work to go idle; names still pending are joined into one
 * message, and an empty list means success.
 */
#include "app/player_Lockstep.h"

#include "platform/LocalWork.h"

namespace gh::app {

std::optional<std::string> waitForLocalWork(std::chrono::milliseconds limit) {
  const std::vector<std::string> stuck = LocalWork::waitIdle(limit);
  if (stuck.empty()) return std::nullopt;
  std::string names;
  for (const std::string& name : stuck) names += (names.empty() ? "" : ", ") + name;
  return "lockstep: waited " + std::to_string(limit.count()) + " ms for local work that did not finish: " + names;
}

}  // namespace gh::app
