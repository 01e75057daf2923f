#include "platform/engine/UrlRequest.h"

#include <zip.h>

#include <algorithm>
#include <filesystem>

#include "platform/WholeFile.h"
#include "platform/engine/Engine.h"
#include "platform/zip/ZipEntry.h"

namespace gh::engine {
namespace {

// The first reservation of a package read: the entry's claim, but no more
// than its compressed bytes in the archive (or 1 MiB, if that is more). A
// lying claim so sets aside no more than the file holds, and a stored entry,
// like the script archive in the package, is read into one block of its size
// rather than a doubling one, whose last step holds both blocks at once.
constexpr uint64_t kFirstReserve = 1 << 20;

uint64_t firstReserve(const zip_stat_t& st, uint64_t archiveSize) {
  uint64_t provable = 0;
  if (st.valid & ZIP_STAT_COMP_SIZE) provable = std::min<uint64_t>(st.comp_size, archiveSize);
  return std::min<uint64_t>(st.size, std::max(kFirstReserve, provable));
}

std::string readFile(const std::string& path, Bytes& body) {
  try {
    body = readWholeFile(path);
    return "";
  } catch (const FileReadError& e) {
    return e.what();
  }
}

// Package entries are read with a buffer that grows as bytes arrive beyond
// what the archive's own bytes prove (firstReserve), and always to the
// entry's end so that its checksum is verified.
std::string readZipEntry(const std::string& archive, const std::string& entry, Bytes& body) {
  std::error_code ec;
  const uint64_t archiveSize = std::filesystem::file_size(archive, ec);
  int err = 0;
  zip_t* zip = ec ? nullptr : zip_open(archive.c_str(), ZIP_RDONLY, &err);
  if (!zip) return "Cannot open package " + archive;
  const std::string where = "Cannot read entry " + entry + " of " + archive + ": ";
  std::string error;
  zip_stat_t st;
  zip_file_t* file = nullptr;
  if (zip_stat(zip, entry.c_str(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
    error = "No entry " + entry + " in " + archive;
  } else if (std::string lie = zipentry::checkDeclaredSize(st, archiveSize); !lie.empty()) {
    error = where + lie;
  } else if (!(file = zip_fopen(zip, entry.c_str(), 0))) {
    error = "Cannot open entry " + entry + ": " + zip_strerror(zip);
  } else {
    body.reserve(firstReserve(st, archiveSize));
    const std::string damage = zipentry::readToEnd(file, st.size, {}, [&body](const uint8_t* bytes, size_t count) {
      body.insert(body.end(), bytes, bytes + count);
    });
    if (!damage.empty()) {
      error = where + damage;
      body = Bytes();
    }
    zip_fclose(file);
  }
  zip_discard(zip);
  return error;
}

}  // namespace

std::shared_ptr<UrlRequest> UrlRequest::Get(std::string url) {
  std::shared_ptr<UrlRequest> request(new UrlRequest(std::move(url)));
  request->work_.begin();
  request->thread_ = std::thread([r = request.get()] { r->run(); });
  return request;
}

UrlRequest::UrlRequest(std::string url) : url_(std::move(url)), work_("URL request for " + url_) {
  if (Engine* engine = Engine::current()) sentFrame_ = engine->frameCount();
}

UrlRequest::~UrlRequest() {
  // Blocks until the read ends, because the worker uses this object.
  if (thread_.joinable()) thread_.join();
}

void UrlRequest::run() {
  static const std::string kJar = "jar:file://";
  static const std::string kFile = "file://";
  if (url_.rfind(kJar, 0) == 0) {
    const size_t bang = url_.find("!/", kJar.size());
    if (bang == std::string::npos) {
      error_ = "Malformed jar URL " + url_;
    } else {
      error_ = readZipEntry(url_.substr(kJar.size(), bang - kJar.size()), url_.substr(bang + 2), body_);
    }
  } else if (url_.rfind(kFile, 0) == 0) {
    error_ = readFile(url_.substr(kFile.size()), body_);
  } else {
    error_ = "Unsupported URL " + url_;
  }
  finished_.store(true, std::memory_order_release);
  work_.end();
}

bool UrlRequest::isDone() const {
  if (!finished_.load(std::memory_order_acquire)) return false;
  const Engine* engine = Engine::current();
  // A request sent in frame 5 reports done from frame 6 on, however fast the read was. Without an
  // engine the flag alone decides.
  return !engine || engine->frameCount() > sentFrame_;
}

}  // namespace gh::engine
