/*
 * Checks the path and its parent directory first, then really opens the file, since only that
 * shows whether the system allows the write.
 */
#include "app/player_OutputPath.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace gh::app {

namespace fs = std::filesystem;

std::optional<std::string> outputPathProblem(const std::string& path) {
  if (path.empty()) return "no file name given";
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (fs::is_directory(status)) return path + " is a directory";
  const fs::path parent = fs::path(path).parent_path();
  // A bare name such as out.json has an empty parent, so the working directory is checked.
  const std::string directory = parent.empty() ? "." : parent.string();
  const fs::file_status parentStatus = fs::status(directory, ec);
  if (!fs::exists(parentStatus)) return "the directory " + directory + " does not exist";
  if (!fs::is_directory(parentStatus)) return directory + " is not a directory";
  // Devices and pipes (/dev/stdout, a FIFO) are taken as they are: opening a
  // pipe here would wait for its reader.
  if (fs::exists(status) && !fs::is_regular_file(status)) return std::nullopt;
  const bool existed = fs::exists(status);
  // O_EXCL makes the open fail if the file appeared since the status call, so the unlink below
  // removes only what this call created.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | (existed ? 0 : O_CREAT | O_EXCL), 0644);
  if (fd < 0) return "cannot write " + path + ": " + std::strerror(errno);
  ::close(fd);
  if (!existed) ::unlink(path.c_str());
  return std::nullopt;
}

}  // namespace gh::app
