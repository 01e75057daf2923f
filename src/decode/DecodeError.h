// Errors of the asset readers, and every error text they raise.
//
// The decode worker hands these texts to the scripts as the request's error,
// so they say what failed and where (byte position, block or member index).
#pragma once

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>

namespace US {

// Where a check fired, filled in by the compiler at the throw. Not
// std::source_location: clang 14 (the fuzz builds) has no builtin for it.
struct CheckLocation {
  const char* file = "";
  int line = 0;
  const char* function = "";

  static constexpr CheckLocation here(const char* file = __builtin_FILE(), int line = __builtin_LINE(),
                                      const char* function = __builtin_FUNCTION()) {
    return {file, line, function};
  }
};

// Raised for every malformed or truncated input and for missing hooks. It
// remembers where it was raised: the check that fired.
class DecodeError : public std::runtime_error {
 public:
  explicit DecodeError(const std::string& message, CheckLocation check = CheckLocation::here())
      : std::runtime_error(message), check_(check) {}
  const CheckLocation& check() const { return check_; }

 private:
  CheckLocation check_;
};

// The text of a failure for a corrupt-input report: a DecodeError's message
// with the check that fired ("... (check: BF.cpp:143 in readBlocks)"),
// any other exception's message as it is.
std::string failureReport(const std::exception& e);

namespace messages {

std::string endOfData(const char* what, int64_t needed, int64_t position, int64_t length);
std::string negativeByteCount(int64_t count, int64_t position);
std::string negativePosition(int64_t position);
std::string cannotOpen(const std::string& fileName);
std::string hookNotSet(const char* hook);
std::string hookReturnedNothing(const char* hook);
std::string lzmaBlockShort(int32_t block, int64_t produced, int64_t declared);
std::string lz4Malformed(const std::string& where);
std::string lz4SizeTooLarge(const std::string& where, int64_t decoded, int64_t stored);
std::string lz4NegativeSize(const std::string& where, int64_t decoded);
std::string blockTableTooShort(int32_t count, int64_t remaining);
std::string stringBlockTooShort(int32_t nodes, int32_t size, int64_t remaining);
std::string negativeTreeCount(int32_t nodes, int32_t size);
std::string stringOffsetOutside(int32_t offset, size_t blockLength);
std::string duplicateClassId(int32_t classId);
std::string duplicatePathId(int64_t pathId);
std::string badTypeIndex(int32_t index, size_t count);
std::string shortVersion(size_t count);
std::string treeWalkTooLong(size_t nodes, int64_t emptyVisits, int64_t bytesRead, int64_t start);

}  // namespace messages
}  // namespace US
