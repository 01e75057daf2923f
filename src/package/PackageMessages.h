// Every text of the packaged-asset reader that the log, scripts or callers see.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace gh::package_messages {

// Completion errors of `AndroidZip.unzip`, exactly as scripts compare them.
inline constexpr const char* kStateError = "state error";
// Says nothing of the cause, unlike the text unzipFailed() builds.
inline constexpr const char* kError = "error";

// What failed, for the frame guard's "<what> failed: <error>" lines.
inline constexpr const char* kUnzipCompletion = "AndroidZip.unzip: the completion callback";

// No space follows the colon: state 3 gives "[AndroidZip] unzip state error:3".
inline std::string unzipStateError(int32_t state) { return "[AndroidZip] unzip state error:" + std::to_string(state); }

// The reason is put in unchanged as the tail of the line, so a text without a prefix, such as the
// one entryMissing() builds, fits there.
inline std::string unzipFailed(std::string_view path, std::string_view why) {
  return "[AndroidZip] unzip of " + std::string(path) + " failed: " + std::string(why);
}

// Views are copied into std::string here and below because operator+ does not join a std::string
// and a string_view before C++26.
inline std::string libraryMissing(std::string_view library, std::string_view why) {
  return "package reader: cannot load the library " + std::string(library) + ": " + std::string(why);
}

inline std::string entryPointMissing(std::string_view library, std::string_view entryPoint) {
  return "package reader: the library " + std::string(library) + " has no entry point " + std::string(entryPoint);
}

inline std::string entryMissing(std::string_view entry) {
  return "no entry " + std::string(entry) + " in the package";
}

// The arguments come as expected size, then bytes read, but the text turns them round: size 100
// and got 40 read "40 of 100 bytes".
inline std::string entryUnreadable(std::string_view entry, int32_t size, int32_t got) {
  return "cannot read entry " + std::string(entry) + " of the package: " + std::to_string(got) + " of " +
         std::to_string(size) + " bytes";
}

// Here size is the length the entry claims; no count of bytes obtained is reported, as opposed to
// entryUnreadable().
inline std::string entryDamaged(std::string_view entry, int32_t size) {
  return "cannot read entry " + std::string(entry) + " of the package: its data is damaged (it does not decompress, " +
         "fails its checksum or is not the " + std::to_string(size) + " bytes it claims)";
}

// Gives no number: a claim above 2 GiB would not fit the int32_t sizes the neighbouring texts
// take.
inline std::string entryCannotBeServed(std::string_view entry) {
  return "cannot read entry " + std::string(entry) + " of the package: it claims more bytes than its compressed " +
         "data can hold (a damaged package) or more than 2 GiB";
}

// The size comes first in the text though second in the arguments: "cannot allocate 64 bytes for
// entry a".
inline std::string allocationFailed(std::string_view entry, int32_t size) {
  return "cannot allocate " + std::to_string(size) + " bytes for entry " + std::string(entry);
}

// The sign is kept, so -1 ends the text with "negative length -1".
inline std::string negativeLength(int32_t length) {
  return "AndroidZip.getBuffer: negative length " + std::to_string(length);
}

inline std::string noActivity() { return "AndroidZip.init: no current Android activity to get the package path from"; }

inline std::string cannotCreateDirectory(std::string_view path, std::string_view why) {
  return "cannot create directory " + std::string(path) + ": " + std::string(why);
}

inline std::string cannotWriteFile(std::string_view path, std::string_view why) {
  return "cannot write file " + std::string(path) + ": " + std::string(why);
}

}  // namespace gh::package_messages
