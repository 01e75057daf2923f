// SocketManager: the game's one framed TCP connection, kept by a worker thread.
//
// The worker resolves the address family, connects, polls the socket every
// 15 ms, cuts the incoming stream into frames for `qRecv` and writes the
// frames that `send` put into `qSend`. The main thread pumps `update` once per
// fixed tick: it reports a new or lost connection to `onConnect` /
// `onDisconnect` and writes every received frame's body into the script table
// given to `setup` before calling `onRecv` with its byte count.
//
// All members are static: there is one connection per process. Its state is
// one struct that is created on first use and never destroyed, so a worker
// that is still running while the process exits reads valid memory.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "net/SocketHandOver.h"
#include "net/SocketQueue.h"
#include "platform/ByteArray.h"
#include "platform/Callback.h"
#include "platform/HandOverState.h"
#include "platform/Worker.h"
#include "platform/script_host.h"

class SocketManager {
 public:
  using Queue = gh::SocketQueue;

  static constexpr int32_t SEND_QUEUE_SLOTS = 64;
  static constexpr int32_t RECV_QUEUE_SLOTS = 128;
  static constexpr int32_t SEND_BUFF_SIZE = 1024;  // bufSend, and so a send slot
  static constexpr int32_t RECV_SLOT_SIZE = 32768;  // bufRecv2, and so a receive slot
  static constexpr int32_t RECV_BUFF_SIZE = 131072;  // bufRecv
  static constexpr int32_t MIN_SEND_LEN = 2;
  static constexpr int32_t MAX_SEND_LEN = 257;
  static constexpr int POLL_MS = 15;
  static constexpr int RECV_SLOT_WAIT_MS = 150;

  // `step` values.
  static constexpr int32_t STEP_NONE = 0;       // nothing to report
  static constexpr int32_t STEP_CONNECTED = 1;  // just connected, not yet reported
  static constexpr int32_t STEP_REPORTED = 2;   // connected and reported; frames are delivered
  static constexpr int32_t STEP_LOST = 3;       // connect failed or connection lost, not yet reported

  // -- Script operations (all on the main thread but threadRun) ----

  // Creates the queues and starts the worker. A second call while the
  // worker runs only logs a warning (the boot calls it after a script may
  // have). After `destroy` it returns at once: the old worker ends on its
  // own (it may be stuck in a name lookup) and the new one begins once it has.
  static void init();
  static void setup(gh::ScriptTableRef recv);
  // `bufSend` itself: the script writes a frame into it, then calls `send`.
  static gh::ByteArray getBufSend();
  // Queues the frame of `bufSendLen` bytes staged in `bufSend`; throws
  // std::runtime_error when the queue is full or the length is outside
  // 2..257. Does nothing without a socket.
  static void send(int32_t bufSendLen);
  // Asks the worker to connect (replacing a host it has not taken yet);
  // throws std::runtime_error while a connection is up or a report is
  // pending (the close request stands).
  static void connect(const std::string& ipT, int32_t portT);
  // The worker closes the socket at its next pass; no disconnect is reported.
  static void close();
  static void destroy();
  static void update();
  // The worker's body; throws when called on any other thread.
  static void threadRun();

  static gh::Callback<void()>& onConnect();
  static gh::Callback<void()>& onDisconnect();
  static gh::Callback<void(int32_t)>& onRecv();

  // -- Host operations, not bound to scripts ----

  // The boot's teardown and quit: clearThread, then closeSocket (= destroy).
  // Clearing `thread` is the worker's stop request: it ends at its next pass.
  static void clearThread();
  // Releases the socket from the main thread: shuts it down at once; the
  // worker closes the descriptor at its next pass (or this call does when
  // the worker has ended). Sets `step` to 0, also without a socket (a worker
  // told to stop may have closed its own first).
  static void closeSocket();

  struct State {
    State();

    Queue qSend;
    Queue qRecv;
    const gh::ByteArray bufRecv;
    const gh::ByteArray bufRecv2;
    const gh::ByteArray bufSend;
    // The worker's alone; atomic only so that tests can watch it.
    std::atomic<int32_t> bufRecvLen{0};
    gh::Callback<void()> onConnect;
    gh::Callback<void()> onDisconnect;
    gh::Callback<void(int32_t)> onRecv;
    gh::SocketHandle socket;
    gh::HandOverState step{STEP_NONE};
    gh::SocketTarget target;    // ip and port
    gh::SocketRequest request;  // isClosing, and whether `ip` is set
    // Cleared by the worker when it stops using the socket word's hand-off;
    // after it the main thread closes a released socket itself.
    gh::SocketFlag workerAlive;
    // The worker thread; `thread` of the design is its stop request.
    gh::Worker worker{"socket"};
    // Held by clearThread around the stop request, and by the worker to check
    // for one and publish a connect's result: a result is published before a
    // stop request (and the step reset that follows it) or not at all.
    std::mutex resultLock;
    gh::ScriptTableRef recvTable;
    // The name whose first address picks the socket's family before every
    // connect: the build's setting. Tests set a numeric name so that none
    // of them waits for a resolver. Written only while no worker runs.
    std::string probeHost;
  };
  static State& state();

  // Tests: stops the worker and waits for it to exit, closes the socket and brings
  // every field back to its first state (buffers keep their storage).
  static void reset();

 private:
  static void deliverFrames(State& s);
  // The queues and the hand-off flag of a new worker.
  static void prepareWorker(State& s);
};
