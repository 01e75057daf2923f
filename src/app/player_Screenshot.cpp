/*
 * Encodes the pixels to PNG in memory and writes the bytes with plain system calls, turning
 * failures of either step into one line of text.
 */
#include "app/player_Screenshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "decode/TexturePixels.h"

namespace gh::app {
namespace {

// Written here rather than by stb's own file writer, which ignores a failed
// write or close.
std::optional<std::string> writeFile(const std::string& path, const gh::Bytes& bytes) {
  // Reads errno when called, so it must run before another call can change it.
  const auto failed = [&path] { return "cannot write " + path + ": " + std::strerror(errno); };
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return failed();
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Built before close, which could overwrite errno.
      const auto problem = failed();
      ::close(fd);
      return problem;
    }
    // write may take fewer bytes than asked; the next round goes on from the first unwritten one.
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) return failed();
  return std::nullopt;
}

}  // namespace

std::optional<std::string> writePng(const std::string& path, int width, int height, const uint8_t* rgba) {
  if (width < 1 || height < 1 || !rgba)
    return "cannot write " + path + ": no picture (" + std::to_string(width) + " x " + std::to_string(height) + ")";
  gh::Bytes png;
  try {
    png = gh::encodePng(width, height, rgba);
  } catch (const std::runtime_error& e) {
    return "cannot write " + path + ": " + e.what();
  }
  return writeFile(path, png);
}

std::string everyFramePath(const std::string& dir, int64_t frame) {
  // The longest name fits: 6 characters, 20 for the lowest int64_t, 4 for the extension and the
  // terminator make 31.
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06" PRId64 ".png", frame);
  return (std::filesystem::path(dir) / name).string();
}

}  // namespace gh::app
