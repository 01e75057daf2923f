#include "net/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include "net/HttpMessages.h"

namespace gh {
namespace {

using Clock = std::chrono::steady_clock;

// curl's receive buffer, and how much received body the client holds before
// it pauses the transfer until the reader catches up. On a 256 MiB download
// from a local server curl's default 16 KiB took a quarter more time than
// 64 KiB, and 512 KiB some 5 to 10 % less than 64 KiB, for 1.5 MiB in all.
constexpr long kReceiveBufferSize = 512 * 1024;
constexpr size_t kPendingCapacity = 1024 * 1024;
constexpr auto kPollSlice = std::chrono::milliseconds(100);
constexpr long kMaxRedirects = 50;

// CR and LF are cut at the back only. The line "\r\n" that closes a header block so trims to
// empty, which headerLine tests for.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // tolower is undefined for negative values other than EOF, and a plain char above 127
           // may be negative, hence the casts.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// A non-negative decimal that fits in int64, or -1.
int64_t parseCount(std::string_view s) {
  // Eighteen digits reach at most 999999999999999999, below the int64 limit of about 9.22e18, so
  // the loop cannot overflow.
  if (s.empty() || s.size() > 18) return -1;
  int64_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

struct UrlHandle {
  CURLU* url = curl_url();
  ~UrlHandle() { curl_url_cleanup(url); }
  std::string part(CURLUPart which) const {
    char* text = nullptr;
    // An absent component and a failed lookup both come back as an empty string.
    if (curl_url_get(url, which, &text, 0) != CURLUE_OK) return {};
    std::string result(text);
    curl_free(text);
    return result;
  }
};

void initCurlOnce() {
  // Process-wide and never cleaned up: the download thread may outlive main().
  static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
  // The static keeps the first result, so after a failed initialisation every later call throws as
  // well.
  if (result != CURLE_OK) throw HttpError(std::string("curl_global_init: ") + curl_easy_strerror(result));
}

}  // namespace

std::string describeUrl(const std::string& url) {
  UrlHandle handle;
  if (!handle.url || curl_url_set(handle.url, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return url;
  std::string text = handle.part(CURLUPART_SCHEME) + "://" + handle.part(CURLUPART_HOST);
  // Without a flag asking for the default, curl reports a port only when the URL spells one out.
  if (const std::string port = handle.part(CURLUPART_PORT); !port.empty()) text += ":" + port;
  return text + handle.part(CURLUPART_PATH);
}

// -- Transfer state shared by the client and its response -------------------

struct HttpResponse::Transfer {
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  char errorBuffer[CURL_ERROR_SIZE] = {};

  std::string method;
  std::string where;  // describeUrl of the request, for messages
  std::chrono::milliseconds readTimeout{0};
  int64_t minBodyBytes = 0;
  std::chrono::milliseconds minBodyWindow{0};
  // The current floor window: when it began and how much of the body had
  // been read then.
  Clock::time_point windowStart;
  int64_t windowStartPosition = 0;
  std::function<bool()> cancelled;

  bool attached = false;  // easy is in multi
  bool headersDone = false;
  bool done = false;
  CURLcode result = CURLE_OK;
  bool paused = false;

  // The header block being read; redirects and interim answers start anew.
  long status = 0;
  std::string reason;
  std::string encoding;
  int64_t length = -1;
  int64_t rangeStart = -1;
  bool chunked = false;
  bool location = false;
  // The Location of a redirect from https to plain http, which ends the
  // request instead of being followed.
  std::optional<std::string> refusedRedirect;

  std::vector<uint8_t> pending;  // received body not read yet: [readPos, size)
  size_t readPos = 0;

  // The easy handle has to leave the multi handle before either is freed. Handles still null after
  // a constructor that failed halfway are skipped.
  ~Transfer() {
    detach();
    curl_slist_free_all(headers);
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
  }

  // Can be repeated, as `attached` guards the removal. The multi handle keeps its connection pool,
  // from which the next send can reuse a connection.
  void detach() {
    if (attached) curl_multi_remove_handle(multi, easy);
    attached = false;
  }

  // curl does not fill errorBuffer for every failure; the generic text for `result` then stands
  // in. send empties the buffer so that an old message cannot reappear.
  std::string curlFailure() const {
    return errorBuffer[0] ? std::string(errorBuffer) : std::string(curl_easy_strerror(result));
  }

  // One round of curl's work; then records a finished transfer.
  void perform() {
    int running = 0;
    curl_multi_perform(multi, &running);
    int left = 0;
    // curl posts a DONE message when the transfer ends, whether it succeeded or failed; `result`
    // tells which.
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg != CURLMSG_DONE || message->easy_handle != easy) continue;
      done = true;
      result = message->data.result;
    }
  }

  void waitForSockets(std::chrono::milliseconds atMost) {
    if (cancelled && cancelled()) {
      detach();
      done = true;
      result = CURLE_ABORTED_BY_CALLBACK;
      throw HttpError(http_text::requestCancelled(method, where));
    }
    curl_multi_poll(multi, nullptr, 0, static_cast<int>(std::max<int64_t>(atMost.count(), 1)), nullptr);
  }

  void startHeaderBlock(std::string_view statusLine) {
    status = 0;
    reason.clear();
    encoding.clear();
    length = -1;
    rangeStart = -1;
    chunked = false;
    location = false;
    // "HTTP/1.1 416 Requested Range Not Satisfiable"
    const size_t codeAt = statusLine.find(' ');
    // send passes an empty view just to clear the fields; no space is found, so status stays 0.
    if (codeAt == std::string_view::npos) return;
    std::string_view rest = statusLine.substr(codeAt + 1);
    const size_t reasonAt = rest.find(' ');
    // In the example above codeAt is 8 and rest starts at "416", so reasonAt is 3 and status 416.
    // Without a reason phrase reasonAt is npos and substr takes all of rest.
    status = static_cast<long>(parseCount(rest.substr(0, reasonAt)));
    if (reasonAt != std::string_view::npos) reason = std::string(trim(rest.substr(reasonAt + 1)));
  }

  void headerLine(std::string_view line) {
    if (line.starts_with("HTTP/")) {
      startHeaderBlock(trim(line));
      return;
    }
    if (trim(line).empty()) {
      // An interim answer or a redirect that curl follows is not the response.
      const bool interim = status >= 100 && status < 200;
      const bool followed = status >= 300 && status < 400 && location;
      if (!interim && !followed) headersDone = true;
      return;
    }
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return;
    const std::string_view name = trim(line.substr(0, colon));
    const std::string_view value = trim(line.substr(colon + 1));
    if (equalsNoCase(name, "Content-Encoding")) {
      encoding = std::string(value);
    } else if (equalsNoCase(name, "Content-Length")) {
      length = parseCount(value);
    } else if (equalsNoCase(name, "Transfer-Encoding")) {
      chunked = value.find("chunked") != std::string_view::npos;
    } else if (equalsNoCase(name, "Location")) {
      location = true;
      if (status >= 300 && status < 400 && downgrades(value)) refusedRedirect = std::string(value);
    } else if (equalsNoCase(name, "Content-Range") && value.starts_with("bytes ")) {
      const std::string_view range = value.substr(6);
      rangeStart = parseCount(range.substr(0, range.find('-')));
    }
  }

  // Whether following `target` from the current request would leave https
  // for plain http. A relative target keeps the scheme.
  bool downgrades(std::string_view target) const {
    char* current = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &current);
    const auto hasScheme = [](std::string_view url, std::string_view scheme) {
      return url.size() > scheme.size() && equalsNoCase(url.substr(0, scheme.size()), scheme);
    };
    return current && hasScheme(current, "https:") && hasScheme(target, "http:");
  }

  static size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<Transfer*>(user);
    self->headerLine(std::string_view(data, size * count));
    // Returning less than was given makes curl end the transfer.
    return self->refusedRedirect ? 0 : size * count;
  }

  static size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<Transfer*>(user);
    const size_t n = size * count;
    // Body bytes mean the header block before them was the response, even
    // a 3xx with a Location that curl chose not to follow.
    self->headersDone = true;
    if (self->readPos == self->pending.size()) {
      self->pending.clear();
      self->readPos = 0;
    }
    const size_t unread = self->pending.size() - self->readPos;
    // A block is refused whole, and curl delivers it again after Read resumes the transfer. With
    // nothing unread it is accepted whatever its size, since a block larger than the capacity
    // could otherwise never get through.
    if (unread > 0 && unread + n > kPendingCapacity) {
      self->paused = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    // Bytes already read are dropped only when space runs short, which saves moving memory on each
    // block. With 900000 bytes held, 600000 of them read, and 200000 arriving, the total would
    // pass 1048576, so the 300000 unread bytes move to the front and 500000 remain.
    if (self->readPos > 0 && self->pending.size() + n > kPendingCapacity) {
      self->pending.erase(self->pending.begin(), self->pending.begin() + static_cast<std::ptrdiff_t>(self->readPos));
      self->readPos = 0;
    }
    self->pending.insert(self->pending.end(), data, data + n);
    return n;
  }
};

// -- Response body ------------------------------------------------------------

HttpResponse::~HttpResponse() = default;

void HttpResponse::checkFloor(Clock::time_point now) {
  Transfer& t = transfer_;
  if (t.minBodyBytes <= 0 || now - t.windowStart < t.minBodyWindow) return;
  const int64_t brought = Position() - t.windowStartPosition;
  if (brought < t.minBodyBytes) {
    t.detach();
    t.done = true;
    t.result = CURLE_OPERATION_TIMEDOUT;
    throw HttpError(http_text::bodyTooSlow(t.where, brought, t.minBodyWindow.count(), t.minBodyBytes));
  }
  t.windowStart = now;
  t.windowStartPosition = Position();
}

int32_t HttpResponse::Read(uint8_t* destination, int32_t offset, int32_t count) {
  Transfer& t = transfer_;
  if (count <= 0) return 0;
  // Taken at the first wait only: most reads are served from `pending`.
  std::optional<Clock::time_point> lastData;
  while (t.readPos == t.pending.size()) {
    if (t.done) {
      if (t.result != CURLE_OK) throw HttpError(http_text::requestFailed(t.method, t.where, t.curlFailure()));
      return 0;
    }
    if (t.paused) {
      t.paused = false;
      curl_easy_pause(t.easy, CURLPAUSE_CONT);
    }
    t.perform();
    if (t.readPos != t.pending.size() || t.done) continue;
    const Clock::time_point now = Clock::now();
    checkFloor(now);
    if (!lastData) lastData = now;
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - *lastData);
    if (waited >= t.readTimeout) {
      t.detach();
      t.done = true;
      t.result = CURLE_OPERATION_TIMEDOUT;
      throw HttpError(http_text::bodyStalled(t.where, t.readTimeout.count()));
    }
    t.waitForSockets(std::min<std::chrono::milliseconds>(t.readTimeout - waited, kPollSlice));
  }
  const size_t n = std::min(static_cast<size_t>(count), t.pending.size() - t.readPos);
  std::memcpy(destination + offset, t.pending.data() + t.readPos, n);
  t.readPos += n;
  advance(static_cast<int64_t>(n));
  if (t.minBodyBytes > 0) checkFloor(Clock::now());
  return static_cast<int32_t>(n);
}

// Ending with CURLE_OK and an empty buffer makes a later Read return 0 rather than throw. The
// client can still send again.
void HttpResponse::Close() {
  transfer_.detach();
  transfer_.done = true;
  transfer_.result = CURLE_OK;
  transfer_.pending.clear();
  transfer_.readPos = 0;
}

// -- Client ---------------------------------------------------------------------

HttpClient::HttpClient() : transfer_(std::make_unique<HttpResponse::Transfer>()) {
  // Global initialisation has to precede the handles. transfer_ already exists here, so if a later
  // step throws, its destructor frees whichever handle was made.
  initCurlOnce();
  transfer_->multi = curl_multi_init();
  transfer_->easy = curl_easy_init();
  if (!transfer_->multi || !transfer_->easy) throw HttpError("HttpClient: curl could not create its handles");
}

// Defined where Transfer is a complete type, as unique_ptr needs. response_ is declared after
// transfer_ and so is destroyed before the state it refers to.
HttpClient::~HttpClient() = default;

HttpResponse& HttpClient::send(const HttpRequest& request) {
  HttpResponse::Transfer& t = *transfer_;
  t.detach();
  // A fresh handle for every request rather than curl_easy_reset: libcurl
  // 7.88 keeps a pointer to the last stored header of the previous request
  // across a reset, and a response whose first header line is folded
  // (starts with a space) then reads that freed header. Connections and the
  // name cache live in the multi handle, so nothing else is lost.
  CURL* fresh = curl_easy_init();
  if (!fresh) throw HttpError("HttpClient: curl could not create its handles");
  curl_easy_cleanup(t.easy);
  t.easy = fresh;
  curl_slist_free_all(t.headers);
  t.headers = nullptr;
  t.errorBuffer[0] = 0;
  t.method = request.method;
  t.where = describeUrl(request.url);
  t.readTimeout = request.readTimeout;
  t.minBodyBytes = request.minBodyBytes;
  t.minBodyWindow = request.minBodyWindow;
  t.cancelled = request.cancelled;
  t.headersDone = t.done = t.paused = false;
  t.refusedRedirect.reset();
  t.result = CURLE_OK;
  t.startHeaderBlock({});
  t.pending.clear();
  t.readPos = 0;

  // Parse first: curl would otherwise guess a scheme for "not a url".
  UrlHandle url;
  if (!url.url) throw HttpError("HttpClient: out of memory");
  if (const CURLUcode code = curl_url_set(url.url, CURLUPART_URL, request.url.c_str(), 0); code != CURLUE_OK)
    throw HttpError(http_text::notAnHttpUrl(t.where, curl_url_strerror(code)));
  const std::string scheme = url.part(CURLUPART_SCHEME);
  if (scheme != "http" && scheme != "https") throw HttpError(http_text::notAnHttpUrl(t.where, "scheme " + scheme));
  const std::string normalized = url.part(CURLUPART_URL);

  for (const std::string& header : request.headers) t.headers = curl_slist_append(t.headers, header.c_str());
  // No "Expect: 100-continue", whatever the request carries.
  t.headers = curl_slist_append(t.headers, "Expect:");

  CURL* e = t.easy;
  curl_easy_setopt(e, CURLOPT_URL, normalized.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  // From https, redirects go to https only (a downgrade is refused at each
  // hop by the header callback too); from http, to either.
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, scheme == "https" ? "https" : "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION, request.http10 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers);
  // Bodies are decoded by the caller from the Content-Encoding it sees.
  curl_easy_setopt(e, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!request.caBundle.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, request.caBundle.c_str());
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.responseTimeout.count()));
  curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorBuffer);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &HttpResponse::Transfer::onHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &HttpResponse::Transfer::onBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
  if (request.method == "HEAD") {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else if (request.method != "GET") {
    throw HttpError("HttpClient: unsupported method " + request.method);
  }
  const std::string range = request.rangeFrom >= 0 ? std::to_string(request.rangeFrom) + "-" : std::string();
  if (!range.empty()) curl_easy_setopt(e, CURLOPT_RANGE, range.c_str());

  if (curl_multi_add_handle(t.multi, e) != CURLM_OK) throw HttpError("HttpClient: curl could not start a transfer");
  t.attached = true;

  const Clock::time_point deadline = Clock::now() + request.responseTimeout;
  for (;;) {
    t.perform();
    if (t.headersDone || t.done) break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      t.detach();
      t.done = true;
      throw HttpError(http_text::noResponse(t.method, t.where, request.responseTimeout.count()));
    }
    t.waitForSockets(std::min<std::chrono::milliseconds>(left, kPollSlice));
  }

  if (t.refusedRedirect) {
    t.detach();
    t.done = true;
    throw HttpError(http_text::redirectRefused(t.method, t.where, describeUrl(*t.refusedRedirect)));
  }
  if (t.done && t.result != CURLE_OK && t.status == 0) {
    t.detach();
    throw HttpError(http_text::requestFailed(t.method, t.where, t.curlFailure()));
  }
  if (t.status >= 400) {
    t.detach();
    t.done = true;
    throw HttpError(http_text::errorStatus(t.method, t.where, t.status, t.reason));
  }
  // A GET that fails after its headers reports it from Read, once the body
  // bytes that did arrive have been handed out.
  if (t.done && t.result != CURLE_OK && request.method == "HEAD") {
    t.detach();
    throw HttpError(http_text::requestFailed(t.method, t.where, t.curlFailure()));
  }

  if (!response_) response_.reset(new HttpResponse(t));
  HttpResponse& r = *response_;
  r.status_ = t.status;
  r.contentLength_ = t.chunked ? -1 : t.length;
  r.contentEncoding_ = t.encoding;
  r.contentRangeStart_ = t.rangeStart;
  r.restart();
  t.windowStart = Clock::now();
  t.windowStartPosition = 0;
  return r;
}

}  // namespace gh
