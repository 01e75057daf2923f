/*
 * Opens a regular file, takes its size once and reads exactly that many bytes, or fewer for a head
 * read, turning each failure into a FileReadError. The vector form of readWholeFile goes through
 * the allocator form, so both share one limit check. Bytes appended after the open are not read.
 */
#include "platform/WholeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace gh {
namespace {

using Failure = FileReadError::Failure;

class OpenFile {
 public:
  explicit OpenFile(const std::string& path) : path_(path) {
    // Non-blocking so that a FIFO in the path cannot stall the open; a
    // regular file reads the same either way.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) {
      // ENOTDIR means that a parent in the path is not a directory, so the file cannot exist there
      // either.
      if (errno == ENOENT || errno == ENOTDIR) fail(Failure::Missing, "no such file");
      fail(Failure::CannotOpen, std::strerror(errno));
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) fail(Failure::CannotOpen, std::strerror(errno));
    if (!S_ISREG(st.st_mode)) fail(Failure::NotRegular, "not a regular file");
    size_ = static_cast<size_t>(st.st_size);
  }
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  size_t size() const { return size_; }

  // read may return fewer bytes than asked, so the loop goes on from `done`; a signal's EINTR is
  // retried. A result of 0 before `count` means the file shrank after its size was taken.
  void readExactly(uint8_t* into, size_t count) {
    size_t done = 0;
    while (done < count) {
      const ssize_t n = ::read(fd_, into + done, count - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) fail(Failure::ReadFailed, std::strerror(errno));
      if (n == 0) fail(Failure::ReadFailed, "the file ended early");
      done += static_cast<size_t>(n);
    }
  }

  [[noreturn]] void fail(Failure failure, const std::string& reason) const {
    throw FileReadError(failure, path_, reason);
  }

 private:
  // A reference, not a copy: the caller's string must outlive this object.
  const std::string& path_;
  int fd_ = -1;
  size_t size_ = 0;
};

}  // namespace

FileReadError::FileReadError(Failure failure, const std::string& path, const std::string& reason)
    : std::runtime_error("cannot read " + path + ": " + reason), failure_(failure), path_(path), reason_(reason) {}

void readWholeFile(const std::string& path, const std::function<uint8_t*(size_t size)>& allocate, size_t limit) {
  OpenFile file(path);
  // Checked before `allocate` runs, so an oversized file never costs a buffer.
  if (file.size() > limit)
    file.fail(Failure::TooLarge, "larger than " + std::to_string(limit) + " bytes");
  uint8_t* into = allocate(file.size());
  if (into) file.readExactly(into, file.size());
}

Bytes readWholeFile(const std::string& path, size_t limit) {
  Bytes bytes;
  readWholeFile(
      path,
      [&](size_t size) {
        bytes.resize(size);
        return bytes.data();
      },
      limit);
  return bytes;
}

Bytes readFileHead(const std::string& path, size_t count) {
  OpenFile file(path);
  // Asking for 16 bytes of a 10-byte file reads 10, which keeps readExactly from failing at the
  // end.
  Bytes bytes(std::min(count, file.size()));
  file.readExactly(bytes.data(), bytes.size());
  return bytes;
}

}  // namespace gh
