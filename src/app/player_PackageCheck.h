// The player's start-up check of a package file: a zip with an assets/
// folder. Without it a wrong package only shows up later as a main script
// that was not found.
#pragma once

#include <optional>
#include <string>

namespace gh::app {

// Why `path` is not a package the player can boot, or nullopt.
std::optional<std::string> packageProblem(const std::string& path);

}  // namespace gh::app
