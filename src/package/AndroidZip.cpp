/*
 * Reads package entries into malloc blocks, either directly on the calling thread or through one
 * background reader. A background request runs as a state machine: unzip writes the request fields
 * and publishes a state, readerLoop loads the entry, optionally saves it, and publishes a result
 * state, and Update on the requesting component delivers it and returns to STATE_NONE. The state
 * decides which thread may touch the shared request and result fields, so they must be written
 * before it is published. Direct and background reads keep separate cache buffers, and filling a
 * buffer again closes the streams over its old block.
 */
#include "package/AndroidZip.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "package/PackageMessages.h"
#include "package/PackageReader.h"
#include "platform/FrameGuard.h"
#include "platform/Log.h"
#include "platform/android/Android.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"

namespace msg = gh::package_messages;

namespace gh {

std::string resolveEntryName(std::string_view path, size_t pointerBytes,
                             const std::function<bool(const std::string&)>& exists) {
  // With width 4, "a.ab" becomes "assets/_32/a.ab" if that exists and "assets/a.ab" otherwise. The
  // plain name is returned without an existence check, so a missing entry shows up only in the
  // later length query.
  if (pointerBytes == 4) {
    std::string variant = "assets/_32/" + std::string(path);
    if (exists(variant)) return variant;
  }
  return "assets/" + std::string(path);
}

}  // namespace gh

namespace {

// Fills `block` with the entry; a short or failed fill is an error rather
// than a region of stale heap bytes reported as the entry.
void fill(const std::string& name, uint8_t* block, int32_t size) {
  const int32_t got = gh::PackageReader::loadAsset(name, block, size);
  if (got == -1) throw std::runtime_error(msg::entryDamaged(name, size));
  if (got != size) throw std::runtime_error(msg::entryUnreadable(name, size, got));
}

// The entry's size, -1 when it is missing. Below -1 the library found the
// entry but cannot serve it whole, which is an error of the package, not a
// missing entry.
int32_t entryLength(const std::string& name) {
  const int32_t size = gh::PackageReader::getAssetLength(name);
  if (size < -1) throw std::runtime_error(msg::entryCannotBeServed(name));
  return size;
}

// A zero-length entry still gets a block of its own, so that a null address
// means only a failed allocation.
uint8_t* allocate(int32_t length) { return static_cast<uint8_t*>(std::malloc(length > 0 ? length : 1)); }

void saveToFile(const std::string& path, const MemoryRegionStream& data) {
  namespace fs = std::filesystem;
  const fs::path directory = fs::path(path).parent_path();
  std::error_code ec;
  // A bare file name has an empty parent and needs no directory. create_directories sets ec
  // afresh, so an error left by is_directory does not count as a failure.
  if (!directory.empty() && !fs::is_directory(directory, ec)) {
    fs::create_directories(directory, ec);
    if (ec) throw std::runtime_error(msg::cannotCreateDirectory(directory.string(), ec.message()));
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) throw std::runtime_error(msg::cannotWriteFile(path, std::strerror(errno)));
  // One write of the whole entry: the file's write buffer is the region.
  const size_t size = static_cast<size_t>(data.Length());
  const bool written = size == 0 || std::fwrite(data.base(), 1, size, file) == size;
  // fclose may overwrite errno, so the write's error is saved first; the message uses the later
  // errno only when the write succeeded and the close failed.
  const int savedErrno = errno;
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) throw std::runtime_error(msg::cannotWriteFile(path, std::strerror(written ? errno : savedErrno)));
}

}  // namespace

// -- CacheMemory ---------------------------------------------------------------

uint8_t* AndroidZip::CacheMemory::getBuffer(int32_t length) {
  if (length < 0) throw std::invalid_argument(msg::negativeLength(length));
  // The old block goes before the new one is allocated, so the buffer holds one block at most. A
  // negative length throws before anything is released.
  clear();
  bytes = allocate(length);
  return bytes;
}

void AndroidZip::CacheMemory::clear() {
  // Streams are closed before the free, so that none is left open over released memory.
  closeStreams();
  if (!bytes) return;
  std::free(bytes);
  bytes = nullptr;
}

void AndroidZip::CacheMemory::track(const std::shared_ptr<MemoryRegionStream>& stream) {
  // The references are weak, so tracking does not prolong a stream's life; dropping expired ones
  // here keeps the list from growing with each read.
  std::erase_if(streams_, [](const auto& weak) { return weak.expired(); });
  streams_.push_back(stream);
}

void AndroidZip::CacheMemory::closeStreams() {
  for (const auto& weak : streams_)
    if (auto stream = weak.lock()) stream->Close();
  streams_.clear();
}

// -- Process-wide state --------------------------------------------------------

AndroidZip::Statics& AndroidZip::statics() {
  // Allocated once and never destroyed, so a reader thread still running at process exit does not
  // lose its state.
  static Statics* shared = new Statics;
  return *shared;
}

void AndroidZip::Statics::reset() {
  // The reader must have ended before the fields below are touched, since it uses them without a
  // lock; if it does not stop in time, the throw leaves them alone.
  reader.stopOrThrow(std::chrono::seconds(10));
  work.end();
  state.publish(STATE_NONE);
  assetPath.clear();
  savePath.clear();
  support = false;
  buffer.clear();
  ayncBuffer.clear();
  ayncResultData.reset();
  lastTime = 0;
  ayncError.clear();
  requester.reset();
}

// -- Main-thread operations ------------------------------------------------------

std::string AndroidZip::getAssetPath(const std::string& path) {
  return gh::resolveEntryName(path, sizeof(void*),
                              [](const std::string& name) { return gh::PackageReader::existsAsset(name) != 0; });
}

void AndroidZip::init(bool supportValue) {
  statics().support = supportValue;
  gh::android::Activity* activity = gh::android::Activity::current();
  // `support` is already stored when this throws for want of an activity.
  if (!activity) throw std::runtime_error(msg::noActivity());
  gh::PackageReader::SetupAssetManager(activity->getPackageResourcePath());
}

std::shared_ptr<MemoryRegionStream> AndroidZip::loadZipFile(const std::string& assetPath, bool /*isNew*/) {
  const std::string name = getAssetPath(assetPath);
  const int32_t size = entryLength(name);
  if (size == -1) return nullptr;
  CacheMemory& buffer = statics().buffer;
  // If fill throws, the block needs no cleanup here: the buffer owns it and frees it at its next
  // clear.
  uint8_t* block = buffer.getBuffer(size);
  if (!block) return nullptr;
  fill(name, block, size);
  auto stream = std::make_shared<MemoryRegionStream>(block, size, size, true);
  buffer.track(stream);
  return stream;
}

// The block belongs to the caller, who must release it with free; unlike the overload with the
// flag, it is not tracked and later reads leave it valid. On a failed fill no stream exists to
// carry the address, so it is freed before rethrowing.
std::shared_ptr<MemoryRegionStream> AndroidZip::loadZipFile(const std::string& assetPath) {
  const std::string name = getAssetPath(assetPath);
  const int32_t size = entryLength(name);
  if (size < 0) return nullptr;
  uint8_t* block = allocate(size);
  if (!block) return nullptr;
  try {
    fill(name, block, size);
  } catch (...) {
    std::free(block);
    throw;
  }
  return std::make_shared<MemoryRegionStream>(block, size, size, true);
}

bool AndroidZip::hasZipFile(const std::string& assetPath) {
  return gh::PackageReader::existsAsset(getAssetPath(assetPath)) != 0;
}

int32_t AndroidZip::getFileLength(const std::string& assetPath) {
  return entryLength(getAssetPath(assetPath));
}

uint8_t* AndroidZip::getBuffer(int32_t length) { return statics().buffer.getBuffer(length); }

void AndroidZip::unzip(std::string assetFilePath, bool isSave, std::string saveFilePath, Complete callback) {
  Statics& s = statics();
  // One request at a time for the whole class, because its path, result and error fields are
  // shared. A refusal calls the new callback at once and leaves the pending request untouched.
  if (const int32_t state = s.state.load(); state >= STATE_READ_BUFF) {
    gh::Log::log(msg::unzipStateError(state));
    if (callback) callback(s.assetPath, msg::kStateError, nullptr);
    return;
  }
  complete = std::move(callback);
  s.assetPath = std::move(assetFilePath);
  s.savePath = std::move(saveFilePath);
  s.requester = std::static_pointer_cast<AndroidZip>(shared_from_this());
  // The reader thread frees the block under the last delivered stream; close
  // that stream here, on the thread that reads it.
  s.ayncBuffer.closeStreams();
  s.work.begin();
  // Published last, since the reader may pick up the paths as soon as it sees this state. The
  // thread is started on the first request and reused while it stays alive.
  s.state.publish(isSave ? STATE_UNZIP : STATE_READ_BUFF);
  if (!s.reader.alive()) s.reader.start(&AndroidZip::readerLoop);
  s.reader.wake();
}

// -- Reader thread ---------------------------------------------------------------

std::shared_ptr<MemoryRegionStream> AndroidZip::loadZipFileAync(const std::string& assetPath, int32_t& size) {
  const std::string name = getAssetPath(assetPath);
  // The size tells the caller why a null stream came back: -1 means the entry is missing, 0 or
  // more that the allocation failed.
  size = entryLength(name);
  if (size == -1) return nullptr;
  CacheMemory& buffer = statics().ayncBuffer;
  // Frees the last delivered block on the reader thread. unzip has already closed and forgotten
  // its stream, so no main-thread stream is touched from here.
  uint8_t* block = buffer.getBuffer(size);
  if (!block) return nullptr;
  fill(name, block, size);
  auto stream = std::make_shared<MemoryRegionStream>(block, size);
  buffer.track(stream);
  return stream;
}

void AndroidZip::readerLoop(const gh::Worker::Token& token) {
  Statics& s = statics();
  while (token.sleepFor(std::chrono::milliseconds(kReaderPollMilliseconds))) {
    const int32_t state = s.state.load();
    if (state != STATE_READ_BUFF && state != STATE_UNZIP) continue;
    // Starts as an error, so a path that does not reach a success below reports a failure.
    int32_t next = STATE_ERROR;
    std::string why;
    try {
      int32_t size = -1;
      s.ayncResultData = loadZipFileAync(s.assetPath, size);
      if (!s.ayncResultData) {
        why = size == -1 ? msg::entryMissing(getAssetPath(s.assetPath)) : msg::allocationFailed(s.assetPath, size);
      } else if (state == STATE_UNZIP) {
        saveToFile(s.savePath, *s.ayncResultData);
        // The file is the whole result of a save, so the completion receives no data for it.
        s.ayncResultData->Close();
        next = STATE_UNZIP_OK;
      } else {
        next = STATE_READ_BUFF_OK;
      }
    } catch (const std::exception& e) {
      why = e.what();
    } catch (...) {
      why = "unknown failure";
    }
    s.ayncError = std::move(why);
    // Published after the result and error text are in place, because the main thread may read
    // both as soon as it sees the new state.
    s.state.publish(next);
    s.work.end();
  }
}

// -- Frame tick ------------------------------------------------------------------

void AndroidZip::Update() {
  switch (const int32_t state = statics().state.load()) {
    case STATE_NONE:
      idleRelease();
      return;
    case STATE_READ_BUFF_OK:
    case STATE_UNZIP_OK:
    case STATE_ERROR:
      deliver(state);
      return;
    // A request is still with the reader, so neither its buffer nor its result may be touched.
    default:
      return;
  }
}

// Runs on the engine's clock, which in the player is real time since start-up.
void AndroidZip::idleRelease() {
  Statics& s = statics();
  const float now = static_cast<float>(engine().time());
  // Zero marks a clock that has not started. If the first idle tick comes at 5.0, the release
  // follows on the first idle tick later than 5.0 plus kIdleReleaseSeconds, and the count then
  // restarts from there. Reads do not restart it, so a stream over either buffer should not be
  // kept for long.
  if (s.lastTime == 0) s.lastTime = now;
  if (now - s.lastTime > kIdleReleaseSeconds) {
    s.buffer.clear();
    s.ayncBuffer.clear();
    s.ayncResultData = nullptr;
    s.lastTime = now;
  }
}

void AndroidZip::deliver(int32_t state) {
  Statics& s = statics();
  const auto requester = s.requester.lock();
  // The instance that asked delivers; if it is gone, whichever ticks first
  // drops the result so that the class does not stay busy forever.
  if (requester && requester.get() != this) return;
  // A copy, because the callback may call unzip again, which replaces the member while the call is
  // still running.
  const Complete callback = requester ? complete : Complete();
  std::shared_ptr<MemoryRegionStream> data;
  if (state == STATE_READ_BUFF_OK) data = std::move(s.ayncResultData);
  if (state == STATE_ERROR) gh::Log::warning(msg::unzipFailed(s.assetPath, s.ayncError));
  s.ayncResultData = nullptr;
  s.requester.reset();
  // Back to STATE_NONE before the callback runs, so that it can start the next request itself
  // instead of being refused as busy.
  s.state.publish(STATE_NONE);
  if (callback)
    gh::guardFrameCall(msg::kUnzipCompletion,
                       [&] { callback(s.assetPath, state == STATE_ERROR ? msg::kError : "", std::move(data)); });
}
