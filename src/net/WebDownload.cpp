/*
 * Downloads one file at a time on a worker thread and can continue a partial file left by an
 * earlier attempt. `Download` fills the shared statics and publishes the loading state; the worker
 * polls for it, asks for the length with a HEAD request, streams the GET body to disk and
 * publishes success or failure. `Update`, called repeatedly on the main thread, turns that state
 * into callbacks and sets it back to idle. The state is the hand-over point between the threads:
 * the plain fields that go with it are written before it is published and read after it is seen.
 */
#include "net/WebDownload.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <system_error>

#include "net/HttpClient.h"
#include "net/HttpInflateStream.h"
#include "net/HttpMessages.h"
#include "platform/FrameGuard.h"
#include "platform/Log.h"

namespace {

constexpr const char* kUserAgent = "Mozilla/5.0 (Windows NT 6.1; WOW64; rv:5.0) Gecko/20100101 Firefox/5.0";
constexpr const char* kAccept = "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
constexpr const char* kAcceptLanguage = "en-us,en;q=0.5";
constexpr const char* kAcceptCharset = "ISO-8859-1,utf-8;q=0.7,*;q=0.7";
// Goes with the decoding step in `runPass`, which unpacks the body when the response names an
// encoding that `HttpInflateStream` knows.
constexpr const char* kAcceptEncoding = "gzip";

void setDefaultHeaders(WebDownload::Statics& s) {
  s._userAgent = kUserAgent;
  s._accept = kAccept;
  s._acceptLanguage = kAcceptLanguage;
  s._acceptCharset = kAcceptCharset;
  s._acceptEncoding = kAcceptEncoding;
}

bool isHttps(const std::string& url) {
  static constexpr std::string_view https = "https";
  if (url.size() < https.size()) return false;
  // The cast keeps `std::tolower` defined for bytes above 127. Only the first five characters
  // count: "HTTPS:" matches, while "http:/" fails at the fifth, ':' against 's'.
  for (size_t i = 0; i < https.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(url[i])) != https[i]) return false;
  return true;
}

// Sizes are signed 32-bit: a larger file would wrap into a wrong size.
int32_t toSize32(int64_t size, std::string_view what) {
  // Only the upper bound is checked, so a length of -1 passes through unchanged; `runPass` relies
  // on that to recognise an unknown size.
  if (size > std::numeric_limits<int32_t>::max()) throw std::runtime_error(gh::http_text::tooLarge(what, size));
  return static_cast<int32_t>(size);
}

void ensureDirectoryOf(const std::string& path) {
  const std::filesystem::path directory = std::filesystem::path(path).parent_path();
  // A bare file name has no parent path and goes into the current directory, so there is nothing
  // to create.
  if (directory.empty()) return;
  std::error_code ec;
  // A failed query counts as "not a directory" and falls through to the creation, which sets `ec`
  // anew, so only the creation's error is reported.
  if (std::filesystem::is_directory(directory, ec)) return;
  std::filesystem::create_directories(directory, ec);
  if (ec) throw std::runtime_error(gh::http_text::fileFailure("create the directory of", path, ec.message()));
}

bool isRegularFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

// -- Destination file ----------------------------------------------------------

// The file being downloaded into. Unbuffered: every write reaches the
// operating system before the next chunk is read, which is the per-chunk
// flush that leaves each received byte on disk for a later resume.
class WebDownload::DestinationFile {
 public:
  explicit DestinationFile(std::string path) : path_(std::move(path)) {}
  ~DestinationFile() { closeQuietly(); }
  DestinationFile(const DestinationFile&) = delete;
  DestinationFile& operator=(const DestinationFile&) = delete;

  // Neither creates nor truncates: the bytes already in the file are what a resume builds on.
  void openExisting() { open(O_WRONLY | O_CLOEXEC, "open"); }
  void create() { open(O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, "create"); }

  int64_t length() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) fail("read the length of", errno);
    return st.st_size;
  }

  void seek(int64_t position) {
    if (::lseek(fd_, position, SEEK_SET) < 0) fail("seek in", errno);
  }

  // Does not move the write position. A caller that empties the file must also seek to 0, or the
  // next write lands at the old offset and leaves a gap of zeros before it.
  void setLength(int64_t length) {
    if (::ftruncate(fd_, length) != 0) fail("truncate", errno);
  }

  void write(const uint8_t* data, size_t size) {
    // The system may take only part of a chunk: if 4096 of 10000 bytes are written, the loop goes
    // on with the remaining 5904.
    while (size > 0) {
      const ssize_t n = ::write(fd_, data, size);
      if (n < 0 && errno == EINTR) continue;
      // A result of 0 sets no errno and could repeat forever, so it is reported as a full disk.
      if (n <= 0) fail("write", n < 0 ? errno : ENOSPC);
      data += n;
      size -= static_cast<size_t>(n);
    }
  }

  void close() {
    if (fd_ < 0) return;
    // The descriptor is forgotten before the result is checked, so when `fail` throws, the
    // destructor does not close the same number a second time.
    const int rc = ::close(std::exchange(fd_, -1));
    if (rc != 0 && errno != EINTR) fail("close", errno);
  }

  // For the destructor and the error paths, where a second failure must not throw or replace the
  // first.
  void closeQuietly() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  }

 private:
  void open(int flags, std::string_view action) {
    fd_ = ::open(path_.c_str(), flags, 0644);
    if (fd_ < 0) fail(action, errno);
  }

  [[noreturn]] void fail(std::string_view action, int error) const {
    throw std::runtime_error(gh::http_text::fileFailure(action, path_, std::generic_category().message(error)));
  }

  std::string path_;
  int fd_ = -1;
};

// -- Main thread -----------------------------------------------------------------

WebDownload::Statics& WebDownload::statics() {
  // Never deleted, so a download thread still running while the process exits keeps valid statics.
  // The default headers are in place before the first caller gets the reference.
  static Statics* s = [] {
    auto* created = new Statics;
    setDefaultHeaders(*created);
    return created;
  }();
  return *s;
}

bool WebDownload::Download(const std::string& webPath, const std::string& savePath, CompleteCallback complete,
                           ProgressCallback progress, bool resumeBroken) {
  Statics& s = statics();
  if (s.state.load() >= STATE_LOADING) {
    gh::Log::error(gh::http_text::kDownloadRefused);
    return false;
  }
  const bool needThread = !s.thread.load(std::memory_order_relaxed);
  // A thread whose `thread` was cleared is between downloads (the state is
  // idle): told to stop, it ends at its next poll, and the new thread
  // begins once it has.
  if (needThread) s.worker.requestStop();

  s._savePath = savePath;
  s._webPath = webPath;
  s._resumeBroken = resumeBroken;
  callback = std::move(complete);
  progressCallback = std::move(progress);
  // Published last: the worker reads the path, URL and resume flag as soon as it sees this state.
  s.state.publish(STATE_LOADING);

  if (needThread) {
    // Set before the start, so that the new thread cannot find it still false at an idle poll and
    // end.
    s.thread.store(true, std::memory_order_relaxed);
    s.worker.start(&WebDownload::onRun);
  }
  return true;
}

void WebDownload::Update() {
  Statics& s = statics();
  switch (s.state.load()) {
    case STATE_COMPLETE: {
      // Copied before the state goes idle, because a download started from the callback sets
      // `fileSize` anew.
      const int32_t size = s.fileSize;
      // Idle before the callback, so that it may start the next download.
      s.state.publish(STATE_IDLE);
      if (callback) gh::guardFrameCall(gh::http_text::kCompletionCallback, [&] { callback(std::nullopt, size); });
      break;
    }
    case STATE_ERROR: {
      // The error is empty when the worker caught something without a text; the callback still
      // gets a message, and -1 as the size.
      std::string text = s.error.value_or(std::string(gh::http_text::kUnknownError));
      s.state.publish(STATE_IDLE);
      if (callback) gh::guardFrameCall(gh::http_text::kCompletionCallback, [&] { callback(std::move(text), -1); });
      break;
    }
    case STATE_LOADING:
      if (progressCallback)
        gh::guardFrameCall(gh::http_text::kProgressCallback, [&] {
          // The total can be -1, which `runPass` treats as an unknown length, so a callback must
          // not divide by it blindly.
          progressCallback(s.loadedSize.load(std::memory_order_relaxed), s.totalSize.load(std::memory_order_relaxed));
        });
      break;
    default:
      break;
  }
}

// Only clears the flag, which the worker checks when no download is waiting; one in progress runs
// to its end first.
void WebDownload::OnDestroy() { statics().thread.store(false, std::memory_order_relaxed); }

void WebDownload::OnApplicationQuit() { statics().thread.store(false, std::memory_order_relaxed); }

void WebDownload::reset() {
  Statics& s = statics();
  s.thread.store(false, std::memory_order_relaxed);
  // The worker has to be gone before the fields below are cleared, since it uses them without a
  // lock.
  s.worker.stopOrThrow(std::chrono::seconds(10));
  setDefaultHeaders(s);
  s._savePath.clear();
  s._webPath.clear();
  s._resumeBroken = false;
  s.error.reset();
  s.fileSize = 0;
  s.loadedSize.store(0, std::memory_order_relaxed);
  s.totalSize.store(0, std::memory_order_relaxed);
  s.caBundle.clear();
  s.minBodyBytes = MIN_BODY_BYTES;
  s.minBodyWindow = std::chrono::milliseconds(TIMEOUT_MS);
  s.state.publish(STATE_IDLE);
}

bool WebDownload::threadAlive() { return statics().worker.alive(); }

// -- Download thread -------------------------------------------------------------

void WebDownload::onRun(const gh::Worker::Token& token) {
  Statics& s = statics();
  // Lives as long as the thread, so that successive downloads share one client; `runPass` creates
  // it on first use.
  std::unique_ptr<gh::HttpClient> http;
  while (token.sleepFor(std::chrono::milliseconds(POLL_MS))) {
    // A request published before `thread` was cleared is still served, so
    // that the state never stays at 1 with nobody to finish it.
    if (s.state.load() == STATE_LOADING) {
      // Published after this thread was told to stop: the next thread's.
      if (token.stopRequested()) break;
      runPass(http, token);
      continue;
    }
    if (!s.thread.load(std::memory_order_relaxed)) break;
  }
}

void WebDownload::runPass(std::unique_ptr<gh::HttpClient>& http, const gh::Worker::Token& token) {
  Statics& s = statics();
  // Declared outside the `try`, so that the handlers can close it before they publish the error.
  // Nothing is opened yet.
  DestinationFile file(s._savePath);
  const auto finish = [&s](std::optional<std::string> error, int32_t state) {
    // Stored before the state, since `Update` reads it once it sees the state change.
    s.error = std::move(error);
    s.state.publish(state);
  };
  try {
    if (!http) http = std::make_unique<gh::HttpClient>();
    ensureDirectoryOf(s._savePath);
    s.fileSize = 0;
    s.totalSize.store(toSize32(GetLength(*http, s._webPath, token), "the file at " + gh::describeUrl(s._webPath)),
                      std::memory_order_relaxed);
    const int32_t totalSize = s.totalSize.load(std::memory_order_relaxed);
    gh::HttpRequest request = createHttpWebRequest(s._webPath, token);

    const bool resume = isRegularFile(s._savePath) && s._resumeBroken;
    int32_t startPos = 0;
    if (resume) {
      file.openExisting();
      startPos = toSize32(file.length(), "the partial file \"" + s._savePath + "\"");
      // An empty partial file asks for no range and is fetched like a new one.
      if (startPos >= 1) {
        file.seek(startPos);
        request.rangeFrom = startPos;
      }
    } else {
      file.create();
    }

    // Nothing is left to fetch: a 4096-byte partial file of a 4096-byte download is complete, and
    // so is a new file when the reported length is 0. An unknown length of -1 never matches.
    if (startPos == totalSize) {
      file.close();
      s.fileSize = totalSize;
      finish(std::nullopt, STATE_COMPLETE);
      return;
    }

    bool retried = false;
    gh::HttpResponse* response = nullptr;
    try {
      response = &http->send(request);
    } catch (const std::exception& first) {
      const std::string firstText = first.what();
      // The second attempt is built afresh and carries no range, so it asks for the whole file. If
      // it throws too, the outer handler reports that second error.
      response = &http->send(createHttpWebRequest(s._webPath, token));
      gh::Log::log(std::string(gh::http_text::kRetryLogPrefix) + firstText);
      retried = true;
    }

    // Status 200 means the server ignored the range and sends the file from its start, as the
    // retry does. Without this reset, 1000 old bytes followed by a full 5000 would make 6000.
    if (resume && (retried || response->status() == 200)) {
      file.seek(0);
      file.setLength(0);
      startPos = 0;
    } else if (request.rangeFrom > 0 && response->status() == 206 && response->contentRangeStart() != startPos) {
      // Appending another part of the file would leave it scrambled.
      throw std::runtime_error(
          gh::http_text::rangeMismatch(gh::describeUrl(s._webPath), startPos, response->contentRangeStart()));
    }

    std::optional<gh::HttpInflateStream> decoded;
    if (const auto format = gh::HttpInflateStream::formatFor(response->contentEncoding()))
      decoded.emplace(*response, *format);
    gh::Stream& body = decoded ? static_cast<gh::Stream&>(*decoded) : *response;
    // The result includes the resumed part: 1000 bytes on disk plus 4000 received gives 5000,
    // which is what the check against `totalSize` needs.
    s.fileSize = writeStream(file, body, startPos, token);

    // The decoder reads from the response, so it is closed first.
    if (decoded) decoded->Close();
    response->Close();
    // Closed before the state is published: the callback may read the file.
    file.close();
    if (totalSize == -1 || totalSize == s.fileSize) {
      finish(std::nullopt, STATE_COMPLETE);
    } else {
      // The file stays on disk with what was received; only the state reports the mismatch.
      finish(gh::http_text::totalSizeError(s.fileSize, totalSize), STATE_ERROR);
    }
  } catch (const std::exception& e) {
    // Closed before `finish`, because the error callback may start a new download to the same
    // path.
    file.closeQuietly();
    if (token.stopRequested()) gh::Log::log(gh::http_text::kLeftUnfinished);
    const std::string text = e.what();
    finish(text.empty() ? std::nullopt : std::optional<std::string>(text), STATE_ERROR);
  } catch (...) {
    file.closeQuietly();
    finish(std::nullopt, STATE_ERROR);
  }
}

int64_t WebDownload::GetLength(gh::HttpClient& http, const std::string& url, const gh::Worker::Token& token) {
  // Unlike the GET, this request sets no Accept-Encoding header; the length it returns is later
  // compared with the byte count after decoding.
  gh::HttpRequest head;
  head.method = "HEAD";
  head.url = url;
  head.http10 = isHttps(url);
  head.responseTimeout = std::chrono::milliseconds(TIMEOUT_MS);
  head.caBundle = statics().caBundle;
  head.cancelled = [&token] { return token.stopRequested(); };
  gh::HttpResponse& response = http.send(head);
  const int64_t length = response.contentLength();
  // Finished with before returning, because the GET goes through the same client.
  response.Close();
  return length;
}

// Leaves `rangeFrom` unset; `runPass` adds it for a resume, and its retry depends on a fresh
// request having none.
gh::HttpRequest WebDownload::createHttpWebRequest(const std::string& webPath, const gh::Worker::Token& token) {
  const Statics& s = statics();
  gh::HttpRequest get;
  get.method = "GET";
  get.url = webPath;
  get.http10 = isHttps(webPath);
  get.headers = {
      "User-Agent: " + s._userAgent,
      "Accept: " + s._accept,
      "Accept-Language: " + s._acceptLanguage,
      "Accept-Encoding: " + s._acceptEncoding,
      "Accept-Charset: " + s._acceptCharset,
      "Connection: keep-alive",
  };
  get.responseTimeout = std::chrono::milliseconds(TIMEOUT_MS);
  get.readTimeout = std::chrono::milliseconds(TIMEOUT_MS);
  get.minBodyBytes = s.minBodyBytes;
  get.minBodyWindow = s.minBodyWindow;
  get.caBundle = s.caBundle;
  // Holds a reference to the token, so the request must not outlive `onRun`, whose parameter it
  // is.
  get.cancelled = [&token] { return token.stopRequested(); };
  return get;
}

int32_t WebDownload::writeStream(DestinationFile& fileStream, gh::Stream& stream, int32_t startPos,
                                 const gh::Worker::Token& token) {
  Statics& s = statics();
  // One buffer in the statics is enough, since a single download runs at a time.
  uint8_t* buffer = s.buffer->data();
  int32_t position = startPos;
  // A resumed download starts its progress at the bytes already on disk, not at 0.
  s.loadedSize.store(position, std::memory_order_relaxed);
  for (;;) {
    // Told to stop: the bytes so far stay in the file for a later resume.
    if (token.stopRequested()) throw std::runtime_error(gh::http_text::requestCancelled("GET", gh::describeUrl(s._webPath)));
    const int32_t n = stream.Read(buffer, 0, BUFFER_SIZE);
    if (n <= 0) break;
    // Compared by subtraction so that the test itself cannot overflow: at position 2147483000 with
    // n = 1000 the limit is 2147482647, so it throws before adding.
    if (position > std::numeric_limits<int32_t>::max() - n)
      throw std::runtime_error(gh::http_text::tooLarge("the downloaded file", int64_t{position} + n));
    position += n;
    s.loadedSize.store(position, std::memory_order_relaxed);
    fileStream.write(buffer, static_cast<size_t>(n));
  }
  return position;
}
