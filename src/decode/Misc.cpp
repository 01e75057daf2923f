#include "decode/Misc.h"

#include <chrono>
#include <stdexcept>

#include "decode/DecodeError.h"
#include "decode/MiscMessages.h"
#include "platform/Log.h"
#include "platform/engine/Engine.h"

namespace msg = gh::misc_messages;

namespace {

// The worker running on this thread, if any: hooks called from it wait for
// the main thread and give up when it is asked to stop.
thread_local const gh::Worker::Token* runningWorker = nullptr;

// A stopped worker that is idle ends within one poll.
constexpr auto kStoppedWorkerDeadline = std::chrono::milliseconds(500);
constexpr auto kResetDeadline = std::chrono::seconds(5);

bool isRequestState(int32_t state) {
  return state == Misc::STATE_READ || state == Misc::STATE_READ_BUFFER || state == Misc::STATE_READ_FILE ||
         state == Misc::STATE_READ_FILE_INTPTR;
}

}  // namespace

// -- Process-wide state ----------------------------------------------------------

Misc::Statics& Misc::statics() {
  // Never destroyed: the worker may outlive static destruction at exit.
  static Statics* shared = new Statics;
  return *shared;
}

void Misc::Statics::reset() {
  thread.stopOrThrow(kResetDeadline);
  work.end();
  dec = {};
  dech = {};
  create = {};
  state.publish(STATE_IDLE);
  path.reset();
  path2.clear();
  path3.reset();
  error.clear();
  fileBuffer.reset();
  callback = {};
  callbackFile = {};
  callbackFileIntPtr = {};
  desList.clear();
  bytes.reset();
  _flag = false;
  _num = 0;
  a = b = textureFormat = fileSize = 0;
  flag2 = false;
  buffer.reset();
  tempInfo = std::make_shared<INFO>();
  hookFrame = -1;
  reusablePixels.reset();
  US::BF::StreamDecompress = {};
  US::BF::StreamDecompressSize = {};
}

// -- Worker thread ------------------------------------------------------------------

void Misc::workerLoop(const gh::Worker::Token& token) {
  runningWorker = &token;
  Statics& s = statics();
  // The stop check after each sleep comes before the state is looked at, so
  // a stopped worker never picks up a request meant for its successor.
  while (token.sleepFor(std::chrono::milliseconds(kPollMilliseconds))) {
    const int32_t state = s.state.load();
    if (state == STATE_READ || state == STATE_READ_BUFFER) {
      try {
        runDecodeJob(state);
      } catch (const std::exception& e) {
        s.error = US::failureReport(e);
        s.state.publish(STATE_DECODE_FAILED);
      }
    } else if (state == STATE_READ_FILE || state == STATE_READ_FILE_INTPTR) {
      try {
        runFileJob(state);
      } catch (const std::exception& e) {
        s.error = e.what();
        s.state.publish(state == STATE_READ_FILE ? STATE_READ_FILE_FAILED : STATE_READ_FILE_INTPTR_FAILED);
      }
    }
    // After the result is published, so a lockstep frame finds it.
    s.work.end();
  }
  runningWorker = nullptr;
}

void Misc::onMainThread(const std::function<void()>& call) {
  const gh::Worker::Token* worker = runningWorker;
  if (!worker) {
    call();
    return;
  }
  statics().hookCalls.run(call, [worker] { return worker->stopRequested(); });
}

void Misc::startWorker() {
  gh::Worker& worker = statics().thread;
  if (worker.alive() && !worker.stopRequested()) return;
  // A stopped worker is idle here (the state is 0, so its last job has been
  // delivered) and ends within one poll; it is waited for before the request
  // is published, so that it cannot take the request from its successor.
  if (worker.alive()) worker.stop(kStoppedWorkerDeadline);
  worker.start(&Misc::workerLoop);
}

// The request's fields are written; the worker is woken so it starts at once.
void Misc::handToWorker(int32_t request) {
  Statics& s = statics();
  startWorker();
  s.work.begin();
  s.state.publish(request);
  s.thread.wake();
}

void Misc::stopWorker() { statics().thread.requestStop(); }

// -- Requests (main thread) -------------------------------------------------------

void Misc::init(CREATE_FILE createMethod, US::BF::STREAM_DECOMPRESS decompress,
                US::BF::STREAM_DECOMPRESS_SIZE decompressSize, DEC decMethod, DECH dechMethod) {
  Statics& s = statics();
  // The worker calls the hooks during a job; replacing them under it would
  // destroy a function while it runs.
  if (const int32_t state = s.state.load(); isRequestState(state)) throw std::runtime_error(msg::initWhileBusy(state));
  s.create = std::move(createMethod);
  US::BF::StreamDecompress = std::move(decompress);
  US::BF::StreamDecompressSize = std::move(decompressSize);
  s.dec = std::move(decMethod);
  s.dech = std::move(dechMethod);
}

bool Misc::refuseDecode() {
  const int32_t state = statics().state.load();
  if (state <= STATE_IDLE) return false;
  gh::Log::error(msg::readRefused(state));
  return true;
}

bool Misc::refuseFile() {
  const int32_t state = statics().state.load();
  if (state <= STATE_IDLE) return false;
  gh::Log::error(msg::readFileRefused(state));
  return true;
}

// Only an array no script or caller holds is taken, and out of the record,
// so the worker never writes into bytes that someone can still read.
void Misc::reclaimPixels() {
  Statics& s = statics();
  if (s.tempInfo->bytes.use_count() == 1) s.reusablePixels = std::move(s.tempInfo->bytes);
}

bool Misc::read(std::string str, std::string str2, std::optional<std::string> str3, bool flag, int32_t num,
                Complete complete) {
  if (refuseDecode()) return false;
  reclaimPixels();
  Statics& s = statics();
  s.path = std::move(str);
  s._num = num;
  s._flag = flag;
  s.path2 = std::move(str2);
  s.path3 = std::move(str3);
  s.callback = std::move(complete);
  handToWorker(STATE_READ);
  return true;
}

bool Misc::readBuffer(gh::ByteArray buf, std::string str2, std::optional<std::string> str3, bool flag, int32_t num,
                      Complete complete) {
  if (refuseDecode()) return false;
  reclaimPixels();
  Statics& s = statics();
  s.fileBuffer = std::move(buf);
  s._num = num;
  s._flag = flag;
  s.path.reset();
  s.path2 = std::move(str2);
  s.path3 = std::move(str3);
  s.callback = std::move(complete);
  handToWorker(STATE_READ_BUFFER);
  return true;
}

bool Misc::readFile(std::string str, std::string str2, CompleteFile complete) {
  if (refuseFile()) return false;
  Statics& s = statics();
  s.path = std::move(str);
  s.path2 = std::move(str2);
  s.callbackFile = std::move(complete);
  handToWorker(STATE_READ_FILE);
  return true;
}

bool Misc::readFileIntPtr(std::string str, std::string str2, CompleteFileIntPtr complete) {
  if (refuseFile()) return false;
  Statics& s = statics();
  s.path = std::move(str);
  s.path2 = std::move(str2);
  s.callbackFileIntPtr = std::move(complete);
  handToWorker(STATE_READ_FILE_INTPTR);
  return true;
}

// -- Delivery (frame tick) -----------------------------------------------------------

void Misc::Update() {
  Statics& s = statics();
  // The worker goes on with its job once a hook ran; its result waits for the
  // next frame, whichever Misc tick of this frame it would reach, so it comes
  // in the same frame on every run.
  const int64_t frame = engine().frameCount();
  if (s.hookCalls.serve()) s.hookFrame = frame;
  if (s.hookFrame == frame) return;
  const int32_t state = s.state.load();
  // The callback and tag are taken before the state returns to 0: the
  // callback may issue the next request, which replaces both.
  switch (state) {
    case STATE_DECODED: {
      s.state.publish(STATE_IDLE);
      INFO& info = *s.tempInfo;
      info.a = s.a;
      info.b = s.b;
      info.bytes = std::move(s.bytes);
      info.list = std::move(s.desList);
      info.flag = s.flag2;
      info.textureFormat = s.textureFormat;
      s.bytes.reset();
      s.desList.clear();
      const Complete callback = s.callback;
      if (callback) callback(std::nullopt, s.path2, s.tempInfo);
      return;
    }
    case STATE_DECODE_FAILED: {
      s.bytes.reset();
      s.state.publish(STATE_IDLE);
      s.desList.clear();
      const Complete callback = s.callback;
      if (callback) callback(s.error, s.path2, nullptr);
      return;
    }
    case STATE_FILE_READ: {
      s.state.publish(STATE_IDLE);
      const CompleteFile callback = s.callbackFile;
      gh::ByteArray data = std::move(s.bytes);
      s.bytes.reset();
      if (callback) callback(std::nullopt, s.path2, std::move(data));
      return;
    }
    case STATE_READ_FILE_FAILED: {
      s.bytes.reset();
      s.state.publish(STATE_IDLE);
      const CompleteFile callback = s.callbackFile;
      if (callback) callback(s.error, s.path2, nullptr);
      return;
    }
    case STATE_FILE_INTPTR_READ: {
      s.state.publish(STATE_IDLE);
      const CompleteFileIntPtr callback = s.callbackFileIntPtr;
      s.bytes.reset();
      if (callback) callback(std::nullopt, s.path2, s.buffer->data(), s.fileSize);
      return;
    }
    case STATE_READ_FILE_INTPTR_FAILED: {
      s.bytes.reset();
      s.state.publish(STATE_IDLE);
      const CompleteFileIntPtr callback = s.callbackFileIntPtr;
      if (callback) callback(s.error, s.path2, nullptr, 0);
      return;
    }
    default:
      return;
  }
}
