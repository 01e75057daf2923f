/*
 * Builds the texts of decoding failures. The functions in messages turn the numbers of one failure
 * into a sentence and return it, leaving the throw to their caller. failureReport works at the
 * other end: given a caught exception, it adds the place of the failed check when there is one.
 * Nothing here keeps state.
 */
#include "decode/DecodeError.h"

namespace US {

std::string failureReport(const std::exception& e) {
  // The pointer form of the cast gives null on a mismatch instead of throwing, so other exceptions
  // fall back to their plain message.
  const auto* decode = dynamic_cast<const DecodeError*>(&e);
  if (!decode) return e.what();
  const CheckLocation& at = decode->check();
  std::string file = at.file;
  // For "src/decode/BF.cpp" the last slash is at index 10, so 11 characters go and "BF.cpp" stays.
  // Without a slash, npos + 1 wraps to 0 and nothing is erased.
  file.erase(0, file.find_last_of('/') + 1);
  return std::string(e.what()) + " (check: " + file + ":" + std::to_string(at.line) + " in " + at.function + ")";
}

}  // namespace US

namespace US::messages {

// readExact passes the position where the read began, not where the data ran out: 4 bytes wanted
// at position 10 of a 12-byte stream report position 10.
std::string endOfData(const char* what, int64_t needed, int64_t position, int64_t length) {
  return std::string("end of data: ") + what + " needs " + std::to_string(needed) + " byte(s) at position " +
         std::to_string(position) + " of a " + std::to_string(length) + "-byte stream";
}

// SkipBytes raises this text too, so the prefix alone does not tell which call failed.
std::string negativeByteCount(int64_t count, int64_t position) {
  return "ReadBytes: negative count " + std::to_string(count) + " at position " + std::to_string(position);
}

std::string negativePosition(int64_t position) {
  return "seek to negative position " + std::to_string(position);
}

std::string cannotOpen(const std::string& fileName) { return "BF: cannot open file \"" + fileName + "\""; }

std::string hookNotSet(const char* hook) {
  return std::string("BF: the LZMA hook ") + hook + " is not set (Misc.init has not run)";
}

std::string hookReturnedNothing(const char* hook) {
  return std::string("BF: the LZMA hook ") + hook + " returned no stream";
}

// Both sizes have the same type, so swapped arguments would compile and misreport: produced comes
// first, declared second.
std::string lzmaBlockShort(int32_t block, int64_t produced, int64_t declared) {
  return "BF: LZMA block " + std::to_string(block) + " decoded to " + std::to_string(produced) +
         " byte(s), its header declares " + std::to_string(declared);
}

std::string lz4Malformed(const std::string& where) { return "BF: malformed LZ4 data in " + where; }

std::string lz4SizeTooLarge(const std::string& where, int64_t decoded, int64_t stored) {
  return "BF: " + where + " declares " + std::to_string(decoded) + " decoded byte(s), more than its " +
         std::to_string(stored) + " stored LZ4 byte(s) can produce";
}

std::string lz4NegativeSize(const std::string& where, int64_t decoded) {
  return "BF: " + where + " declares a negative decoded size " + std::to_string(decoded);
}

std::string blockTableTooShort(int32_t count, int64_t remaining) {
  return "BF: block table lists " + std::to_string(count) + " block(s) but holds only " +
         std::to_string(remaining) + " more byte(s)";
}

std::string stringBlockTooShort(int32_t nodes, int32_t size, int64_t remaining) {
  return "AF: type tree of " + std::to_string(nodes) + " node(s) and a " + std::to_string(size) +
         "-byte string block needs more than the " + std::to_string(remaining) + " byte(s) left";
}

std::string negativeTreeCount(int32_t nodes, int32_t size) {
  return "AF: type tree with negative node count " + std::to_string(nodes) + " or string block size " +
         std::to_string(size);
}

std::string stringOffsetOutside(int32_t offset, size_t blockLength) {
  return "AF: type tree string offset " + std::to_string(offset) + " is outside the " +
         std::to_string(blockLength) + "-character string block";
}

std::string duplicateClassId(int32_t classId) {
  return "AF: class id " + std::to_string(classId) + " has two type trees";
}

std::string duplicatePathId(int64_t pathId) {
  return "AF: path id " + std::to_string(pathId) + " appears twice in the object table";
}

// The index stays signed so that a negative one prints as it is, such as -1, rather than as a huge
// number.
std::string badTypeIndex(int32_t index, size_t count) {
  return "AF: object type index " + std::to_string(index) + " is outside the type table of " +
         std::to_string(count) + " entries";
}

std::string shortVersion(size_t count) {
  return "T2D: the file's version has " + std::to_string(count) + " number(s), at least 2 are needed";
}

// The visit count includes the one that broke the limit. With the default budget, 10 nodes and 8
// bytes read allow 20 + 1024 + 2048 = 3092 visits, so the text says 3093.
std::string treeWalkTooLong(size_t nodes, int64_t emptyVisits, int64_t bytesRead, int64_t start) {
  return "Describe: the type tree of " + std::to_string(nodes) + " node(s) visited " + std::to_string(emptyVisits) +
         " compound node(s) for " + std::to_string(bytesRead) + " byte(s) read from position " +
         std::to_string(start) + "; it does not fit the data";
}

}  // namespace US::messages
