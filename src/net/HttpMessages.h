// Every text the downloader and its HTTP client show to scripts or the log.
//
// URLs in these texts are described by `describeUrl` (scheme, host, port and
// path only) so that a query string or user info, which may carry a token,
// never reaches the log.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace gh::http_text {

// -- WebDownload ---------------------------------------------------------------

inline constexpr std::string_view kDownloadRefused = "[WebDownload loading ERROR:] WebDownload loading";
inline constexpr std::string_view kRetryLogPrefix = "[WebDownload] Error retry error:";
// Logged when the thread is told to stop during a download.
inline constexpr std::string_view kLeftUnfinished = "leaving the running download unfinished";
// Passed to the completion when a failure left no text of its own.
inline constexpr std::string_view kUnknownError = "error";

inline std::string totalSizeError(int32_t fileSize, int32_t totalSize) {
  return "total size error: fileSize:" + std::to_string(fileSize) + " totalSize:" + std::to_string(totalSize);
}

// What failed, for the frame guard's "<what> failed: <reason>" lines.
inline constexpr const char* kCompletionCallback = "WebDownload: the completion callback";
inline constexpr const char* kProgressCallback = "WebDownload: the progress callback";

inline std::string tooLarge(std::string_view what, int64_t size) {
  return std::string(what) + " is " + std::to_string(size) + " bytes; downloads are limited to files under 2 GiB";
}

inline std::string fileFailure(std::string_view action, std::string_view path, std::string_view reason) {
  return "WebDownload: cannot " + std::string(action) + " \"" + std::string(path) + "\": " + std::string(reason);
}

inline std::string rangeMismatch(std::string_view url, int64_t asked, int64_t answered) {
  return "GET " + std::string(url) + ": asked for bytes from " + std::to_string(asked) +
         ", the server answered 206 with bytes from " + std::to_string(answered);
}

// -- HTTP client ---------------------------------------------------------------

inline std::string notAnHttpUrl(std::string_view url, std::string_view reason) {
  return "not an http or https URL: \"" + std::string(url) + "\" (" + std::string(reason) + ")";
}

inline std::string requestFailed(std::string_view method, std::string_view url, std::string_view reason) {
  return std::string(method) + " " + std::string(url) + " failed: " + std::string(reason);
}

inline std::string noResponse(std::string_view method, std::string_view url, int64_t milliseconds) {
  return std::string(method) + " " + std::string(url) + " failed: no response within " +
         std::to_string(milliseconds) + " ms";
}

inline std::string requestCancelled(std::string_view method, std::string_view url) {
  return std::string(method) + " " + std::string(url) + " abandoned: the download thread is stopping";
}

inline std::string bodyStalled(std::string_view url, int64_t milliseconds) {
  return "GET " + std::string(url) + " failed: no body data for " + std::to_string(milliseconds) + " ms";
}

inline std::string redirectRefused(std::string_view method, std::string_view url, std::string_view target) {
  return std::string(method) + " " + std::string(url) + " failed: a redirect from https to plain http (" +
         std::string(target) + ") is refused";
}

inline std::string bodyTooSlow(std::string_view url, int64_t brought, int64_t milliseconds, int64_t floor) {
  return "GET " + std::string(url) + " failed: the body brought " + std::to_string(brought) + " byte(s) in " +
         std::to_string(milliseconds) + " ms, below the floor of " + std::to_string(floor);
}

inline std::string errorStatus(std::string_view method, std::string_view url, long status, std::string_view reason) {
  std::string text = std::string(method) + " " + std::string(url) + " failed: the server answered " +
                     std::to_string(status);
  if (!reason.empty()) {
    text += ' ';
    text += reason;
  }
  return text;
}

// -- Body decoding -------------------------------------------------------------

inline std::string damagedBody(std::string_view encoding, std::string_view reason) {
  return std::string(encoding) + " body is damaged: " + std::string(reason);
}

inline std::string truncatedBody(std::string_view encoding) {
  return std::string(encoding) + " body ends inside the compressed stream";
}

inline std::string trailingData(std::string_view encoding) {
  return std::string(encoding) + " body has data after the end of the compressed stream";
}

}  // namespace gh::http_text
