// The zip extraction half of `LZMA`: unzip, unzipFile and SaveZip.
#include <zip.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "boot/LZMA.h"
#include "platform/Log.h"
#include "platform/engine/Task.h"
#include "platform/engine/UrlRequest.h"

namespace {

namespace fs = std::filesystem;

// -- Texts ---------------------------------------------------------------------

constexpr std::string_view kTotalNum = "zip totalNum:";

std::string refusedAbsolute(const std::string& name) {
  return "refusing zip entry " + name + ": an absolute path";
}
std::string refusedClimbing(const std::string& name, const std::string& saveDir) {
  return "refusing zip entry " + name + ": it climbs out of " + saveDir;
}
std::string cannotOpenArchive(const std::string& what, const std::string& why) {
  return "cannot open zip archive " + what + ": " + why;
}
std::string cannotReadEntryHeader(int64_t index, const std::string& why) {
  return "cannot read the header of zip entry #" + std::to_string(index) + ": " + why;
}
std::string cannotReadEntry(const std::string& name, const std::string& why) {
  return "cannot read zip entry " + name + ": " + why;
}
std::string cannotCreateDirectory(const std::string& path, const std::string& why) {
  return "cannot create directory " + path + ": " + why;
}
std::string cannotWriteFile(const std::string& path, const std::string& why) {
  return "cannot write file " + path + ": " + why;
}
constexpr const char* kNoArchiveBytes = "SaveZip: no archive bytes";
constexpr const char* kNoSaveDir = "no destination directory given for the zip archive";

// -- Destination paths -----------------------------------------------------------

void replaceBackslashes(std::string& s) {
  // Working byte by byte is enough for UTF-8 names: the byte of "\" never occurs inside a
  // multi-byte character.
  for (char& c : s)
    if (c == '\\') c = '/';
}

// saveDir and the entry's name joined by one separator, "\" read as "/".
// Names that are absolute or whose ".." components climb above saveDir are
// refused, so nothing is ever written outside saveDir.
std::string destinationPath(const std::string& saveDir, const std::string& name) {
  // The checks run on a copy with "/" separators, so "..\x" is caught like "../x", while the
  // errors quote the name as the archive stores it.
  std::string relative = name;
  replaceBackslashes(relative);
  if (!relative.empty() && relative.front() == '/') throw std::runtime_error(refusedAbsolute(name));
  // Depth below saveDir after each component. "a/../b" goes 1, 0, 1 and passes; "a/../../b" goes
  // 1, 0, -1 and is refused at the second "..", even though a later component would bring it back
  // up.
  int depth = 0;
  // The bound includes size() so that the last component is handled too: for "a", end is 1 and
  // start becomes 2, which ends the loop. A trailing "/" gives one more, empty, component.
  for (size_t start = 0; start <= relative.size();) {
    size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    const std::string_view part(relative.data() + start, end - start);
    if (part == "..") {
      if (--depth < 0) throw std::runtime_error(refusedClimbing(name, saveDir));
    } else if (!part.empty() && part != ".") {
      // Empty parts and "." name no new level. Counting them would let "./../x" through, because
      // the "." would pay for the "..".
      ++depth;
    }
    start = end + 1;
  }
  // Built from the stored name, so the separators are converted again, this time in saveDir as
  // well. A trailing "/" survives, and isDirectoryPath relies on that.
  std::string path = saveDir + "/" + name;
  replaceBackslashes(path);
  return path;
}

// A zip archive marks a directory entry by a name that ends in "/", and destinationPath keeps that
// ending.
bool isDirectoryPath(const std::string& path) { return !path.empty() && path.back() == '/'; }

// Does nothing for an empty path or a directory that is already there, so calling it for every
// extracted file is fine. The error code left by the is_directory probe is not reported; only that
// of create_directories counts.
void createDirectories(const fs::path& path) {
  std::error_code ec;
  if (path.empty() || fs::is_directory(path, ec)) return;
  fs::create_directories(path, ec);
  if (ec) throw std::runtime_error(cannotCreateDirectory(path.string(), ec.message()));
}

// An empty saveDir would put every entry under "/".
void createSaveDir(const std::string& saveDir) {
  if (saveDir.empty()) throw std::runtime_error(kNoSaveDir);
  createDirectories(saveDir);
}

// -- Reading the archive -----------------------------------------------------------

struct ZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};
// Closes the file when extract leaves by an exception. The result of fclose is dropped here, so
// the success path closes the file itself.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// One pass over an archive: entries in stored order, 0 .. entryCount()-1.
class ZipArchive {
 public:
  // An archive over bytes the caller keeps alive; no bytes is no entries.
  // `label` names the bytes in errors (their URL, say).
  static ZipArchive fromMemory(const uint8_t* bytes, size_t size, const std::string& password,
                               const std::string& label = "in memory") {
    // A null handle stands for the empty archive: entryCount() is then 0, so loops bounded by it
    // never reach the calls that need a handle.
    if (size == 0) return ZipArchive(nullptr, password);
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer, which stays the caller's and must outlive the
    // archive.
    zip_source_t* source = zip_source_buffer_create(bytes, size, 0, &error);
    zip_t* zip = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (!zip) {
      // libzip takes over the source only when the open succeeds; after a failure it still has to
      // be freed here.
      if (source) zip_source_free(source);
      // Copied before zip_error_fini, because the text belongs to the error object.
      const std::string why = zip_error_strerror(&error);
      zip_error_fini(&error);
      throw std::runtime_error(cannotOpenArchive(label, why));
    }
    zip_error_fini(&error);
    return ZipArchive(zip, password);
  }

  static ZipArchive fromFile(const std::string& path, const std::string& password) {
    int code = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &code);
    // zip_open reports failure as a bare code, so an error object is built around it just to get
    // the text.
    if (!zip) {
      zip_error_t error;
      zip_error_init_with_code(&error, code);
      const std::string why = zip_error_strerror(&error);
      zip_error_fini(&error);
      throw std::runtime_error(cannotOpenArchive(path, why));
    }
    return ZipArchive(zip, password);
  }

  // The source is left with a null handle, so its destructor skips zip_discard and the archive is
  // closed once. runUnpack needs this move to place an archive in its optional.
  ZipArchive(ZipArchive&& other) noexcept : zip_(std::exchange(other.zip_, nullptr)) {}
  ZipArchive& operator=(ZipArchive&&) = delete;
  ~ZipArchive() {
    // Discard closes the archive without writing anything back.
    if (zip_) zip_discard(zip_);
  }

  int64_t entryCount() const { return zip_ ? zip_get_num_entries(zip_, 0) : 0; }

  // Needs an index below entryCount(), which also guarantees a non-null handle. The name can be
  // empty; both callers skip such entries.
  std::string entryName(int64_t index) const {
    const char* name = zip_get_name(zip_, static_cast<zip_uint64_t>(index), 0);
    if (!name) throw std::runtime_error(cannotReadEntryHeader(index, zip_strerror(zip_)));
    return name;
  }

  // Writes the entry to `path` through `chunk`, replacing any file there.
  void extract(int64_t index, const std::string& name, const std::string& path, gh::Bytes& chunk) const {
    // The entry is opened before the output file, so one that cannot be opened throws before "wb"
    // truncates a file already at `path`.
    std::unique_ptr<zip_file_t, ZipFileCloser> entry(zip_fopen_index(zip_, static_cast<zip_uint64_t>(index), 0));
    if (!entry) throw std::runtime_error(cannotReadEntry(name, zip_strerror(zip_)));
    // Archives need not list a directory before the files in it, so the parent is made here for
    // each file.
    createDirectories(fs::path(path).parent_path());
    std::unique_ptr<std::FILE, FileCloser> out(std::fopen(path.c_str(), "wb"));
    if (!out) throw std::runtime_error(cannotWriteFile(path, std::strerror(errno)));
    for (;;) {
      // Reads at most one chunk: a positive result is the byte count, 0 the end of the entry and a
      // negative value an error. Since `chunk` sets the read size, it must not be empty, or the
      // first read would look like the end.
      const zip_int64_t n = zip_fread(entry.get(), chunk.data(), chunk.size());
      if (n < 0) throw std::runtime_error(cannotReadEntry(name, zip_file_strerror(entry.get())));
      if (n == 0) break;
      if (std::fwrite(chunk.data(), 1, static_cast<size_t>(n), out.get()) != static_cast<size_t>(n))
        throw std::runtime_error(cannotWriteFile(path, std::strerror(errno)));
    }
    // Buffered bytes may only reach the disk at the close, so its result decides whether the write
    // succeeded. release() comes first so that the deleter does not close the file again.
    if (std::fclose(out.release()) != 0) throw std::runtime_error(cannotWriteFile(path, std::strerror(errno)));
  }

 private:
  ZipArchive(zip_t* zip, const std::string& password) : zip_(zip) {
    if (zip_ && !password.empty()) zip_set_default_password(zip_, password.c_str());
  }
  zip_t* zip_;
};

// Bytes per read, in one buffer that is allocated once per archive and reused for every entry.
constexpr size_t kChunkSize = 2048;

// -- The unpack task -----------------------------------------------------------------

// What tells unzip (archive read through a URL) from unzipFile (a local file).
struct UnpackRules {
  bool fromUrl;
  int32_t waitEvery;        // named entries between two frame waits
  bool createDirectories;   // directory entries are created, not only skipped
  bool reportEveryFile;     // otherwise only files right after a wait
};

// unzip waits every 50 named entries and reports only files that follow a wait. Directory entries
// are passed over, so a directory with no file in it is not created.
constexpr UnpackRules kUnzipRules{true, 50, false, false};
// unzipFile waits every 25 named entries, creates directory entries and reports each file.
constexpr UnpackRules kUnzipFileRules{false, 25, true, true};

struct UnpackState {
  bool result = true;
  std::string error;

  // Logs the reason and clears `result`, which ends the entry loop and keeps a deferred entry from
  // being written.
  void fail(const std::exception& e) {
    gh::Log::error(e.what());
    result = false;
    error = e.what();
  }
};

// The file an entry writes is the one named `last` under saveDir.
bool isEntryNamed(const std::string& path, const std::string& saveDir, const std::string& last) {
  // Both sides are normalised, so an entry stored as "./cfg" still matches "cfg". An empty `last`
  // matches nothing, which turns deferral off.
  return !last.empty() && fs::path(path).lexically_normal() == (fs::path(saveDir) / last).lexically_normal();
}

// An entry held back until every other one is written.
struct DeferredEntry {
  int64_t index;
  std::string name;
  std::string path;
  // Whether a frame wait came just before the entry; kept so that its progress report follows the
  // same rule as the others.
  bool flag;
};

// Runs the whole unpack as a coroutine: fetch, open, write the entries, write the deferred one,
// then call the callback. Errors from the archive and the disk are caught into `state`, so they
// arrive through the callback as result and message.
gh::engine::Task runUnpack(UnpackRules rules, std::string zipFilePath, std::string saveDir, std::string password,
                           LZMA::Completion callback, LZMA::Progress progressCallback, std::string writeLast) {
  // The request keeps the archive bytes for as long as the task reads them.
  std::shared_ptr<gh::engine::UrlRequest> request;
  if (rules.fromUrl) {
    request = gh::engine::UrlRequest::Get(zipFilePath);
    co_await gh::engine::untilDone(*request);
  }
  auto open = [&] {
    return rules.fromUrl
               ? ZipArchive::fromMemory(request->bytes().data(), request->bytes().size(), password, zipFilePath)
               : ZipArchive::fromFile(zipFilePath, password);
  };

  gh::Log::log(saveDir);
  UnpackState state;
  gh::Bytes data(kChunkSize);
  int32_t totalNum = 0;
  std::optional<ZipArchive> zip;
  try {
    // An archive that could not be read is a failed unpack, not an empty
    // archive unpacked with success; an empty body read without error still is.
    if (request && !request->error().empty()) throw std::runtime_error(request->error());
    createSaveDir(saveDir);
    totalNum = static_cast<int32_t>(open().entryCount());
    gh::Log::log(std::string(kTotalNum) + std::to_string(totalNum));
    zip.emplace(open());
  } catch (const std::exception& e) {
    state.fail(e);
  }

  int32_t count = 0;
  int32_t current = 0;
  std::optional<DeferredEntry> deferred;
  // With no archive open this is 0, so a failure above falls straight through to the callback.
  const int64_t entries = zip ? zip->entryCount() : 0;
  for (int64_t index = 0; index < entries && state.result; ++index) {
    std::string name;
    try {
      name = zip->entryName(index);
    } catch (const std::exception& e) {
      state.fail(e);
      break;
    }
    if (name.empty()) continue;
    // Taken before count goes up: with waitEvery 50 the waits come before named entries 1, 51 and
    // 101. Directory entries count as well.
    const bool flag = count % rules.waitEvery == 0;
    ++count;
    if (flag) co_await gh::engine::endOfFrame();
    try {
      const std::string path = destinationPath(saveDir, name);
      if (isDirectoryPath(path)) {
        if (rules.createDirectories) createDirectories(path);
        continue;
      }
      if (isEntryNamed(path, saveDir, writeLast)) {
        // If several entries match writeLast, the last of them replaces the earlier ones here and
        // is the one written.
        deferred = DeferredEntry{index, name, path, flag};
        continue;
      }
      zip->extract(index, name, path, data);
      // Counts written files only, while totalNum counts every entry, so current ends below
      // totalNum when the archive lists directories.
      ++current;
      if ((flag || rules.reportEveryFile) && progressCallback) progressCallback(name, current, totalNum);
    } catch (const std::exception& e) {
      state.fail(e);
    }
  }
  if (deferred && state.result) {
    try {
      zip->extract(deferred->index, deferred->name, deferred->path, data);
      ++current;
      if ((deferred->flag || rules.reportEveryFile) && progressCallback)
        progressCallback(deferred->name, current, totalNum);
    } catch (const std::exception& e) {
      state.fail(e);
    }
  }

  // The archive goes before the request, whose bytes it reads. Both are gone before the callback
  // runs, so whatever it starts does not share memory with them.
  zip.reset();
  data = gh::Bytes();
  request.reset();
  if (callback) callback(state.result, state.error);
}

}  // namespace

gh::engine::Task LZMA::unzip(std::string zipFilePath, std::string saveDir, std::string password,
                             Completion callback, Progress progressCallback, std::string writeLast) {
  return runUnpack(kUnzipRules, std::move(zipFilePath), std::move(saveDir), std::move(password), std::move(callback),
                   std::move(progressCallback), std::move(writeLast));
}

gh::engine::Task LZMA::unzipFile(std::string zipFilePath, std::string saveDir, std::string password,
                                 Completion callback, Progress progressCallback, std::string writeLast) {
  return runUnpack(kUnzipFileRules, std::move(zipFilePath), std::move(saveDir), std::move(password),
                   std::move(callback), std::move(progressCallback), std::move(writeLast));
}

// Unpacks in one go without frame waits, so the caller blocks until it is done. The first failure
// is logged and returns false, and entries written before it stay on disk. A null ZipByte is a
// failure; an array of size 0 is an archive without entries and returns true.
bool LZMA::SaveZip(const std::string& saveDir, const gh::ByteArray& ZipByte, const std::string& password) {
  gh::Log::log(saveDir);
  try {
    if (!ZipByte) throw std::runtime_error(kNoArchiveBytes);
    createSaveDir(saveDir);
    const ZipArchive zip = ZipArchive::fromMemory(ZipByte->data(), ZipByte->size(), password);
    gh::Bytes data(kChunkSize);
    const int64_t entries = zip.entryCount();
    for (int64_t index = 0; index < entries; ++index) {
      const std::string name = zip.entryName(index);
      if (name.empty()) continue;
      const std::string path = destinationPath(saveDir, name);
      if (isDirectoryPath(path)) {
        createDirectories(path);
        continue;
      }
      zip.extract(index, name, path, data);
    }
    return true;
  } catch (const std::exception& e) {
    gh::Log::error(e.what());
    return false;
  }
}
