// Every text of the decode worker that the log or the scripts see.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace gh::misc_messages {

// Delivered as the error of a decode that found no texture.
inline constexpr const char* kNoTexture = "[MISC] decode error bytes==null";
// Delivered as the error of a file request for a missing file.
inline constexpr const char* kNoFile = "not File.Exists";

// Only logged: the refused call returns false and its callback never runs. The state can also be a
// result still waiting for its frame tick, such as 2.
inline std::string readRefused(int32_t state) { return "[MISC READ ERROR] state:" + std::to_string(state); }
inline std::string readFileRefused(int32_t state) { return "[MISC READ FILE ERROR] state:" + std::to_string(state); }

// Thrown to the caller of init for the request states 1, 15, 4 and 7 only; an undelivered result
// does not block new hooks.
inline std::string initWhileBusy(int32_t state) {
  return "Misc.init: a request is being served (state " + std::to_string(state) + "); set the hooks before it";
}

inline std::string hookNotSet(std::string_view hook) {
  // The view is copied into a std::string because operator+ does not join a string and a
  // string_view.
  return "[MISC] the decode hook Misc." + std::string(hook) + " is not set; call Misc.init or USINIT.init first";
}

inline std::string textureOutOfStream(std::string_view name, int64_t pathId, std::string_view streamFile) {
  return "[MISC] texture '" + std::string(name) + "' (path id " + std::to_string(pathId) +
         ") keeps its pixels in the stream file '" + std::string(streamFile) + "', not in the bundle";
}

inline std::string badTextureSize(std::string_view name, int32_t width, int32_t height) {
  return "[MISC] texture '" + std::string(name) + "' has an unusable size " + std::to_string(width) + "x" +
         std::to_string(height);
}

inline std::string badPixelBytes(int32_t num) {
  return "[MISC] bytes per decoded pixel must be 1 or more, got " + std::to_string(num);
}

// `bytes` is the larger of the texture's own need and num * 4194304, so num = 512 gives 2147483648
// and fails even for a tiny texture.
inline std::string outputTooLarge(int64_t bytes) {
  return "[MISC] decoded output of " + std::to_string(bytes) + " bytes does not fit one array";
}

// `needed` is width * height * num, not the larger minimum the buffer was allocated with.
inline std::string hookShrankBuffer(int64_t size, int64_t needed) {
  return "[MISC] the decode hook left a buffer of " + std::to_string(size) + " bytes, " + std::to_string(needed) +
         " needed";
}

// Raised before any buffer is allocated; 2147483647 bytes is the largest size accepted, since the
// size is delivered as an int32_t.
inline std::string fileTooLarge(std::string_view path, int64_t size) {
  return "[MISC] file " + std::string(path) + " is " + std::to_string(size) + " bytes, more than one array holds";
}

// Also covers a failed fstat on a file that did open, and an output file that cannot be created.
inline std::string cannotOpen(std::string_view path, std::string_view why) {
  return "[MISC] cannot open " + std::string(path) + ": " + std::string(why);
}

inline std::string shortRead(std::string_view path, int64_t got, int64_t size) {
  return "[MISC] read " + std::to_string(got) + " of " + std::to_string(size) + " bytes of " + std::string(path);
}

// Covers directory creation, a short fwrite and the final fclose, where buffered bytes may first
// fail to reach the disk.
inline std::string cannotWrite(std::string_view path, std::string_view why) {
  return "[MISC] cannot write " + std::string(path) + ": " + std::string(why);
}

}  // namespace gh::misc_messages
