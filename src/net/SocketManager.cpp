#include "net/SocketManager.h"

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "net/SocketConnector.h"
#include "net/SocketMessages.h"
#include "net/SocketWorker.h"
#include "platform/FrameGuard.h"
#include "platform/Log.h"

namespace {

using gh::Log;
namespace msg = gh::socket_msg;

// The worker's own stop request, on the worker thread only.
thread_local const gh::Worker::Token* workerToken = nullptr;

// Every error raised to a caller of this class goes through here.
[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

// Without the privilege for a negative nice value the thread keeps the default.
void raiseThreadPriority() { setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), -20); }

}  // namespace

SocketManager::State::State()
    : bufRecv(gh::makeByteArray(RECV_BUFF_SIZE)),
      bufRecv2(gh::makeByteArray(RECV_SLOT_SIZE)),
      bufSend(gh::makeByteArray(SEND_BUFF_SIZE)),
      probeHost(GH_PROBE_HOST) {}

SocketManager::State& SocketManager::state() {
  // Never destroyed: the worker is not joined at exit and may still read it.
  static State* const s = new State;
  return *s;
}

gh::Callback<void()>& SocketManager::onConnect() { return state().onConnect; }
gh::Callback<void()>& SocketManager::onDisconnect() { return state().onDisconnect; }
gh::Callback<void(int32_t)>& SocketManager::onRecv() { return state().onRecv; }

// -- Script operations ----

void SocketManager::init() {
  State& s = state();
  if (s.worker.alive() && !s.worker.stopRequested()) {
    Log::warning(msg::INIT_RUNNING);
    return;
  }
  // A worker told to stop may still be ending (a name lookup can take
  // long); the new one then sets up its queues itself, once it has.
  const bool previousEnding = s.worker.alive();
  if (!previousEnding) prepareWorker(s);
  s.worker.start([previousEnding](const gh::Worker::Token& token) {
    if (previousEnding) prepareWorker(state());
    workerToken = &token;
    raiseThreadPriority();
    threadRun();
    workerToken = nullptr;
  });
}

void SocketManager::prepareWorker(State& s) {
  s.qSend.init(SEND_QUEUE_SLOTS, static_cast<int32_t>(s.bufSend->size()));
  s.qRecv.init(RECV_QUEUE_SLOTS, static_cast<int32_t>(s.bufRecv2->size()));
  s.workerAlive.set(true);
}

void SocketManager::threadRun() {
  if (!workerToken) fail(msg::THREAD_RUN_OFF_WORKER);
  gh::SocketWorker(state(), *workerToken).run();
}

void SocketManager::setup(gh::ScriptTableRef recv) { state().recvTable = std::move(recv); }

gh::ByteArray SocketManager::getBufSend() { return state().bufSend; }

void SocketManager::send(int32_t bufSendLen) {
  State& s = state();
  if (!s.socket.hasLive()) return;
  gh::Bytes* slot = s.qSend.back();
  if (slot == nullptr) fail(msg::SEND_QUEUE_FULL);
  const gh::Bytes& staged = *s.bufSend;
  if (bufSendLen < MIN_SEND_LEN || bufSendLen > MAX_SEND_LEN || static_cast<size_t>(bufSendLen) > staged.size())
    fail(msg::sendBadLength(bufSendLen));
  (*slot)[0] = static_cast<uint8_t>(bufSendLen - 2);
  std::copy(staged.begin() + 1, staged.begin() + bufSendLen, slot->begin() + 1);
  s.qSend.push();
}

void SocketManager::connect(const std::string& ipT, int32_t portT) {
  State& s = state();
  const int32_t step = s.step.load();
  if (step > STEP_NONE) {
    s.request.publish(gh::SocketRequest::CLOSE);
    fail(msg::connectWhileBusy(step));
  }
  s.target.offer(ipT, portT, s.request);
  Log::log(msg::connectBegin(ipT, portT));
}

void SocketManager::close() {
  State& s = state();
  s.step.publish(STEP_NONE);
  s.request.publish(gh::SocketRequest::CLOSE);
}

void SocketManager::destroy() {
  clearThread();
  closeSocket();
}

void SocketManager::update() {
  State& s = state();
  switch (s.step.load()) {
    case STEP_CONNECTED:
      // A loss reported by the worker in between wins; it is reported next tick.
      if (!s.step.compareAndPublish(STEP_CONNECTED, STEP_REPORTED)) return;
      while (s.qRecv.front() != nullptr) s.qRecv.pop();
      if (s.onConnect) gh::guardFrameCall(msg::kOnConnect, [&] { s.onConnect(); });
      return;
    case STEP_REPORTED:
      deliverFrames(s);
      return;
    case STEP_LOST:
      if (!s.step.compareAndPublish(STEP_LOST, STEP_NONE)) return;
      if (s.onDisconnect) gh::guardFrameCall(msg::kOnDisconnect, [&] { s.onDisconnect(); });
      return;
    default:
      return;
  }
}

void SocketManager::deliverFrames(State& s) {
  while (const gh::Bytes* slot = s.qRecv.front()) {
    const int32_t count = ((*slot)[0] | ((*slot)[1] << 8)) + 1;
    // Held for the write: a script run by the table may call setup again.
    const gh::ScriptTableRef table = s.recvTable;
    if (table == nullptr) {
      s.qRecv.pop();
      Log::error(msg::noRecvTable(count));
      continue;
    }
    bool written = false;
    gh::guardFrameCall(msg::kWritingRecvTable, [&] {
      table->rawSetBytes(1, slot->data() + 2, static_cast<size_t>(count));
      written = true;
    });
    s.qRecv.pop();
    if (!written) continue;
    if (!s.onRecv) {
      Log::error(msg::noOnRecv(count));
      continue;
    }
    gh::guardFrameCall(msg::kOnRecv, [&] { s.onRecv(count); });
  }
}

// -- Host operations ----

void SocketManager::clearThread() {
  State& s = state();
  std::lock_guard lock(s.resultLock);
  s.worker.requestStop();
}

void SocketManager::closeSocket() {
  State& s = state();
  int fd = -1;
  if (!s.socket.beginRelease(fd)) {
    s.step.publish(STEP_NONE);
    return;
  }
  ::shutdown(fd, SHUT_RDWR);
  s.step.publish(STEP_NONE);
  s.socket.endRelease(fd);
  // A live worker closes it at its next pass; an ended one cannot.
  if (!s.workerAlive.load() && s.socket.takeReleased(fd)) ::close(fd);
}

void SocketManager::reset() {
  State& s = state();
  destroy();
  s.worker.stopOrThrow(std::chrono::seconds(10));
  // Nobody else touches the socket now; a worker that failed may have left one.
  if (const int fd = s.socket.releasedFd(); fd >= 0 && s.socket.takeReleased(fd)) ::close(fd);
  if (const int fd = s.socket.liveFd(); fd >= 0 && s.socket.takeLive(fd)) gh::socket_net::shutdownAndClose(fd);

  if (s.qSend.bufLen() > 0) s.qSend.init(s.qSend.bufLen(), s.qSend.subLen());
  if (s.qRecv.bufLen() > 0) s.qRecv.init(s.qRecv.bufLen(), s.qRecv.subLen());
  for (const gh::ByteArray& buffer : {s.bufRecv, s.bufRecv2, s.bufSend}) std::fill(buffer->begin(), buffer->end(), 0);
  s.bufRecvLen.store(0, std::memory_order_relaxed);
  s.onConnect = {};
  s.onDisconnect = {};
  s.onRecv = {};
  s.step.publish(STEP_NONE);
  s.target.reset();
  s.request.reset();
  s.workerAlive.set(false);
  s.recvTable.reset();
  s.probeHost = GH_PROBE_HOST;
}
