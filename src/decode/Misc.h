// `Misc`: the background decode worker.
//
// A request names a bundle (a file or bytes in memory) or a plain file; one
// worker thread serves it and the component's frame tick delivers the result
// on the main thread. The main thread and the worker hand work over through
// the one `state` word: request fields are written before a request state is
// published, result fields before a result state; nothing else orders them.
//
// All state is process-wide (`Statics`); a component instance is needed for
// its frame tick only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "decode/BF.h"
#include "decode/ObjectDictionary.h"
#include "platform/ByteArray.h"
#include "platform/Callback.h"
#include "platform/HandOverState.h"
#include "platform/LocalWork.h"
#include "platform/MainThreadCall.h"
#include "platform/Worker.h"
#include "platform/engine/Component.h"

class Misc : public gh::engine::Component {
 public:
  // The decode result handed to scripts; one instance is reused for every
  // delivery.
  class INFO {
   public:
    int32_t a = 0;
    int32_t b = 0;
    gh::ByteArray bytes;
    int32_t textureFormat = 0;
    std::vector<US::DictionaryRef> list;
    bool flag = false;
  };

  using DEC = gh::Callback<void(gh::ByteArray source, int32_t width, int32_t height, gh::ByteArray destination,
                                int32_t blockWidth, int32_t blockHeight)>;
  using DECH = DEC;
  using CREATE_FILE = gh::Callback<void(std::string path, gh::ByteArray data)>;
  using Complete = gh::Callback<void(std::optional<std::string> error, std::string tag, std::shared_ptr<INFO> info)>;
  using CompleteFile = gh::Callback<void(std::optional<std::string> error, std::string tag, gh::ByteArray data)>;
  using CompleteFileIntPtr =
      gh::Callback<void(std::optional<std::string> error, std::string tag, uint8_t* address, int32_t size)>;

  static constexpr int32_t MAX_BUFF_SIZE = 8388608;
  // Decode output is sized in steps of a 2048 x 2048 texture per pixel byte.
  static constexpr int32_t kPixelsPerStep = 4194304;
  // The worker looks for work this often; an accepted request also wakes it,
  // so that back-to-back requests do not each wait out a poll.
  static constexpr int kPollMilliseconds = 10;
  // The largest texture edge the engine takes; bigger sizes in a file are
  // treated as damage rather than allocated.
  static constexpr int32_t kMaxTextureEdge = 16384;

  static constexpr int32_t STATE_IDLE = 0;
  static constexpr int32_t STATE_READ = 1;
  static constexpr int32_t STATE_READ_BUFFER = 15;
  static constexpr int32_t STATE_DECODED = 2;
  static constexpr int32_t STATE_DECODE_FAILED = 3;
  static constexpr int32_t STATE_READ_FILE = 4;
  static constexpr int32_t STATE_FILE_READ = 5;
  static constexpr int32_t STATE_READ_FILE_FAILED = 6;
  static constexpr int32_t STATE_READ_FILE_INTPTR = 7;
  static constexpr int32_t STATE_FILE_INTPTR_READ = 8;
  static constexpr int32_t STATE_READ_FILE_INTPTR_FAILED = 9;

  struct Statics {
    DEC dec;
    DECH dech;
    CREATE_FILE create;
    // Runs the loop while it is the registered worker: teardown requests
    // its stop, and the next accepted request starts it again.
    gh::Worker thread{"decode worker"};
    gh::HandOverState state{STATE_IDLE};
    // Pending from a request until the worker published its result.
    gh::LocalWork work{"decode worker"};
    std::optional<std::string> path;
    std::string path2;
    std::optional<std::string> path3;
    std::string error;
    gh::ByteArray fileBuffer;
    Complete callback;
    CompleteFile callbackFile;
    CompleteFileIntPtr callbackFileIntPtr;
    std::vector<US::DictionaryRef> desList;
    gh::ByteArray bytes;
    bool _flag = false;
    int32_t _num = 0;
    int32_t a = 0;
    int32_t b = 0;
    int32_t textureFormat = 0;
    bool flag2 = false;
    gh::ByteArray buffer;
    int32_t fileSize = 0;
    std::shared_ptr<INFO> tempInfo = std::make_shared<INFO>();
    // The pixels of the last raw texture delivered once nothing but
    // `tempInfo` held them: the next decode reads its texture into them, so
    // that a repeated request does not allocate its pixels anew.
    gh::ByteArray reusablePixels;
    // Hooks made from script functions run here, in the frame tick.
    gh::MainThreadCall hookCalls;
    // The frame that last ran a hook; -1 before any.
    int64_t hookFrame = -1;

    // Stops and joins the worker, then returns every field to its initial value.
    void reset();
  };
  static Statics& statics();

  static void init(CREATE_FILE createMethod, US::BF::STREAM_DECOMPRESS decompress,
                   US::BF::STREAM_DECOMPRESS_SIZE decompressSize, DEC decMethod, DECH dechMethod);

  bool read(std::string str, std::string str2, std::optional<std::string> str3, bool flag, int32_t num,
            Complete complete);
  bool readBuffer(gh::ByteArray buf, std::string str2, std::optional<std::string> str3, bool flag, int32_t num,
                  Complete complete);
  bool readFile(std::string str, std::string str2, CompleteFile complete);
  bool readFileIntPtr(std::string str, std::string str2, CompleteFileIntPtr complete);

  // Runs `call` on the main thread, in the next frame tick of a `Misc`, and
  // waits for it; from the main thread it runs at once. The wait gives up
  // with an error when the worker is asked to stop. Hooks that scripts made
  // go through here, since script functions run on the main thread only.
  static void onMainThread(const std::function<void()>& call);

  void Update() override;
  void OnDestroy() override { stopWorker(); }
  void OnApplicationQuit() override { stopWorker(); }
  std::string typeName() const override { return "Misc"; }

 private:
  static bool refuseDecode();
  static void reclaimPixels();
  static bool refuseFile();
  static void startWorker();
  static void handToWorker(int32_t request);
  static void stopWorker();
  static void workerLoop(const gh::Worker::Token& token);
  static void runDecodeJob(int32_t request);
  static void runFileJob(int32_t request);
};
