// The start-up check of a file the player writes at exit (--dump-ui and the
// like): a run can be long, and a path that cannot be written should stop it
// before it starts, not be found out after it.
#pragma once

#include <optional>
#include <string>

namespace gh::app {

// Why `path` cannot be written as an output file, or nullopt when it can.
// Leaves the file system as it found it: an existing file is opened for
// appending and not changed, a probe file created for the test is removed.
std::optional<std::string> outputPathProblem(const std::string& path);

}  // namespace gh::app
