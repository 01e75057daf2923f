// `AndroidZip`: reads entries of the installed package into native memory.
//
// Main-thread reads land in `buffer`; `unzip` hands a read (or a copy to a
// file) to the package reader thread, whose result lands in `ayncBuffer` and
// is delivered by the component's frame tick on the main thread. All state
// except an instance's `complete` is process-wide, kept in `Statics`.
//
// A region handed out from a `CacheMemory` is valid until that block's next
// request or the next idle release; streams this class made over a block are
// closed when the block goes, so a late read fails instead of touching freed
// memory.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Callback.h"
#include "platform/HandOverState.h"
#include "platform/LocalWork.h"
#include "platform/MemoryRegionStream.h"
#include "platform/Worker.h"
#include "platform/engine/Component.h"

class AndroidZip : public gh::engine::Component {
 public:
  using Complete = gh::Callback<void(std::string path, std::string error, std::shared_ptr<MemoryRegionStream> data)>;

  static constexpr int32_t STATE_NONE = 0;
  static constexpr int32_t STATE_READ_BUFF = 1;
  static constexpr int32_t STATE_READ_BUFF_OK = 2;
  static constexpr int32_t STATE_UNZIP = 3;
  static constexpr int32_t STATE_UNZIP_OK = 4;
  static constexpr int32_t STATE_ERROR = 5;

  // Seconds in STATE_NONE between two releases of both blocks.
  static constexpr float kIdleReleaseSeconds = 10;
  static constexpr int kReaderPollMilliseconds = 30;

  // One native block from the process heap. Every request frees the block
  // and allocates exactly the requested size anew.
  class CacheMemory {
   public:
    CacheMemory() = default;
    ~CacheMemory() { clear(); }
    CacheMemory(const CacheMemory&) = delete;
    CacheMemory& operator=(const CacheMemory&) = delete;

    // The new block, or null when the allocation fails. Throws
    // std::invalid_argument for a negative length.
    uint8_t* getBuffer(int32_t length);
    void clear();

    // Closes `stream` when the current block is freed.
    void track(const std::shared_ptr<MemoryRegionStream>& stream);
    // Closes the tracked streams now and forgets them.
    void closeStreams();

    uint8_t* bytes = nullptr;

   private:
    std::vector<std::weak_ptr<MemoryRegionStream>> streams_;
  };

  // The process-wide state. Never destroyed (the reader thread runs until
  // the process ends); tests call reset() to stop the thread and start over.
  struct Statics {
    std::string assetPath;
    std::string savePath;
    bool support = false;
    CacheMemory buffer;
    CacheMemory ayncBuffer;
    std::shared_ptr<MemoryRegionStream> ayncResultData;
    gh::Worker reader{"package reader"};
    gh::HandOverState state{STATE_NONE};
    // Pending from `unzip` until the reader published its result.
    gh::LocalWork work{"package reader"};
    float lastTime = 0;

    // Why the reader thread's last request failed, for the log; written
    // before STATE_ERROR is published.
    std::string ayncError;
    // The instance whose `unzip` is pending; it delivers the result.
    std::weak_ptr<AndroidZip> requester;

    // Stops and joins the reader thread, frees both blocks and returns every
    // field to its initial value.
    void reset();
  };
  static Statics& statics();

  static void init(bool supportValue);
  // A read-write stream over `buffer`, or null when the entry is missing or
  // the block cannot be allocated. isNew has no effect.
  static std::shared_ptr<MemoryRegionStream> loadZipFile(const std::string& assetPath, bool isNew);
  // A read-write stream over a new block from the process heap that the
  // caller owns: std::free(stream->PositionPointer()) at position 0.
  static std::shared_ptr<MemoryRegionStream> loadZipFile(const std::string& assetPath);
  static bool hasZipFile(const std::string& assetPath);
  static int32_t getFileLength(const std::string& assetPath);
  static uint8_t* getBuffer(int32_t length);

  // Reads assetFilePath on the reader thread (into `ayncBuffer`, or to the
  // file saveFilePath when isSave); callback(path, error, data) follows on a
  // later frame tick. Refused with "state error" while a request is pending.
  void unzip(std::string assetFilePath, bool isSave, std::string saveFilePath, Complete callback);

  Complete complete;

  void Update() override;
  std::string typeName() const override { return "AndroidZip"; }

  // The package entry name of a path relative to the asset folder.
  static std::string getAssetPath(const std::string& path);

 private:
  static std::shared_ptr<MemoryRegionStream> loadZipFileAync(const std::string& assetPath, int32_t& size);
  static void readerLoop(const gh::Worker::Token& token);
  void idleRelease();
  void deliver(int32_t state);
};

namespace gh {

// "assets/" + path, or "assets/_32/" + path when pointers are 4 bytes wide
// and `exists` says the package holds that variant (it is not asked
// otherwise).
std::string resolveEntryName(std::string_view path, size_t pointerBytes,
                             const std::function<bool(const std::string&)>& exists);

}  // namespace gh
