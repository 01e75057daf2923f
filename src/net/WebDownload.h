// WebDownload: one file at a time over HTTP or HTTPS into the file system,
// resuming a partial file left by an earlier attempt.
//
// The transfer runs on one background download thread shared by every
// WebDownload; progress and the result reach the callbacks of the component
// whose `Download` started it, in a component's frame tick on the main thread.
// The thread and the main thread meet through the class-level `state`:
// request fields are written before it is published (release), results are
// read after it is loaded (acquire).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ByteArray.h"
#include "platform/Callback.h"
#include "platform/HandOverState.h"
#include "platform/Worker.h"
#include "platform/engine/Component.h"

namespace gh {
class HttpClient;
struct HttpRequest;
class Stream;
}  // namespace gh

class WebDownload final : public gh::engine::Component {
 public:
  // The error text is none after a success, which scripts see as nil.
  using CompleteCallback = gh::Callback<void(std::optional<std::string>, int32_t)>;
  using ProgressCallback = gh::Callback<void(int32_t, int32_t)>;

  // `state` values. 2 is not used.
  static constexpr int32_t STATE_IDLE = 0;
  static constexpr int32_t STATE_LOADING = 1;
  static constexpr int32_t STATE_COMPLETE = 3;
  static constexpr int32_t STATE_ERROR = 4;

  static constexpr int32_t BUFFER_SIZE = 1024;
  // Both requests must get their response within this time, and a read of
  // the body gets at least one byte within it.
  static constexpr int32_t TIMEOUT_MS = 7000;
  // A body that brings fewer bytes than this in a whole TIMEOUT_MS window
  // ends the transfer (a trickling server would hold the one download
  // thread for ever).
  static constexpr int32_t MIN_BODY_BYTES = 1024;
  static constexpr int32_t POLL_MS = 10;

  // Completion: (error text, size of the file); on success the text is
  // none, on failure the size is -1.
  CompleteCallback callback;
  // Progress: (bytes in the file so far, expected total or -1).
  ProgressCallback progressCallback;

  // Starts downloading `webPath` into `savePath`, continuing an existing
  // file when `resumeBroken` is set. False, with an error log line, while a
  // download runs or its result has not been reported yet.
  bool Download(const std::string& webPath, const std::string& savePath, CompleteCallback complete,
                ProgressCallback progress, bool resumeBroken);

  // Reports the finished download, or the progress of the running one.
  void Update() override;
  // Clear `thread`: the download thread ends after its current download.
  void OnDestroy() override;
  void OnApplicationQuit() override;
  std::string typeName() const override { return "WebDownload"; }

  // Class-level fields shared by every WebDownload. Never destroyed: the
  // download thread may still be finishing a download when the process exits.
  struct Statics {
    // Request header values of the GET. Change them only while no download runs.
    std::string _userAgent;
    std::string _accept;
    std::string _acceptLanguage;
    std::string _acceptCharset;
    std::string _acceptEncoding;
    // The current request, written by Download before `state` becomes 1.
    std::string _savePath;
    std::string _webPath;
    bool _resumeBroken = false;
    // Results, written by the download thread before `state` becomes 3 or 4.
    std::optional<std::string> error;
    int32_t fileSize = 0;
    gh::HandOverState state{STATE_IDLE};
    std::atomic<int32_t> loadedSize{0};
    std::atomic<int32_t> totalSize{0};
    gh::ByteArray buffer = gh::makeByteArray(BUFFER_SIZE);
    // Set while the download thread should go on serving downloads; cleared,
    // the thread ends after its current download.
    std::atomic<bool> thread{false};

    // Host-only setting: a PEM file of trusted roots for https, for a test
    // with its own CA; empty means the system's trusted roots.
    std::string caBundle;
    // Host-only setting: the body's floor, MIN_BODY_BYTES per TIMEOUT_MS
    // unless a test sets a quicker one. Change it only while no download runs.
    int32_t minBodyBytes = MIN_BODY_BYTES;
    std::chrono::milliseconds minBodyWindow{TIMEOUT_MS};

    // The download thread, touched by the main thread only. A stop request
    // (the player's exit, reset) abandons the current download.
    gh::Worker worker{"download"};
  };
  static Statics& statics();

  // Host-only (tests, the player's teardown): clears `thread`, waits for the
  // download thread to end after its current download, and puts every
  // class-level field back to its first value.
  static void reset();
  // True while a download thread exists.
  static bool threadAlive();

 private:
  class DestinationFile;

  static void onRun(const gh::Worker::Token& token);
  static void runPass(std::unique_ptr<gh::HttpClient>& http, const gh::Worker::Token& token);
  static int64_t GetLength(gh::HttpClient& http, const std::string& url, const gh::Worker::Token& token);
  static gh::HttpRequest createHttpWebRequest(const std::string& webPath, const gh::Worker::Token& token);
  static int32_t writeStream(DestinationFile& fileStream, gh::Stream& stream, int32_t startPos,
                             const gh::Worker::Token& token);
};
