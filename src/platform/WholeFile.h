// Whole-file reads of plain files, with one error policy.
//
// A file that is missing, not a regular file, cannot be opened, is larger
// than the limit or ends before its size throws FileReadError; its text
// names the path and the reason ("cannot read /x/y: no such file"), and its
// failure tells callers that treat a missing file as "no value" from a real
// read failure. Packaged zip entries have their own reader (UrlRequest,
// libreader.so).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "platform/ByteArray.h"

namespace gh {

class FileReadError : public std::runtime_error {
 public:
  enum class Failure { Missing, NotRegular, CannotOpen, TooLarge, ReadFailed };

  FileReadError(Failure failure, const std::string& path, const std::string& reason);

  Failure failure() const { return failure_; }
  const std::string& path() const { return path_; }
  const std::string& reason() const { return reason_; }
  // The file is not there to read (missing, a directory, no permission):
  // what callers that answer "no such file" with an empty value skip.
  bool absent() const { return failure_ != Failure::TooLarge && failure_ != Failure::ReadFailed; }

 private:
  Failure failure_;
  std::string path_;
  std::string reason_;
};

// The largest whole file: what a script's byte array can hold.
inline constexpr size_t kMaxWholeFileBytes = 2147483647;

// Reads the whole file into the `size` bytes at `allocate(size)`; a null
// buffer (the allocator refused) reads nothing.
void readWholeFile(const std::string& path, const std::function<uint8_t*(size_t size)>& allocate,
                   size_t limit = kMaxWholeFileBytes);
Bytes readWholeFile(const std::string& path, size_t limit = kMaxWholeFileBytes);
// The first `count` bytes, fewer when the file is shorter.
Bytes readFileHead(const std::string& path, size_t count);

}  // namespace gh
