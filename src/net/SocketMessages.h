// Every text the socket worker writes to the engine log or raises to a
// calling script.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace gh::socket_msg {

// -- Engine log, info level ----
inline constexpr std::string_view FAMILY_V4 = "AddressFamily.InterNetwork";
inline constexpr std::string_view FAMILY_V6 = "AddressFamily.InterNetworkV6";
// Logged when a receive meets the end of the stream or a hard error. A failed send logs
// `sendFailed` instead, and a full receive buffer closes the connection without this line.
inline constexpr std::string_view NOT_CONNECTED = "!socket.Connected";

inline std::string addressCount(size_t count) { return "address.Length=" + std::to_string(count); }

// The prefix must bring its own trailing space, since none is added: "SocketManager connect begin
// " with localhost and 7000 gives "SocketManager connect begin localhost 7000".
inline std::string hostPort(std::string_view prefix, std::string_view host, int32_t port) {
  return std::string(prefix) + std::string(host) + " " + std::to_string(port);
}
inline std::string connectBegin(std::string_view host, int32_t port) {
  return hostPort("SocketManager connect begin ", host, port);
}
inline std::string connectSuccess(std::string_view host, int32_t port) {
  return hostPort("SocketManager connect success ", host, port);
}
// Covers a failed family probe, a socket that could not be opened and a name with no address that
// accepts. A stop request or a release by the main thread leaves no such line.
inline std::string connectFail(std::string_view host, int32_t port) {
  return hostPort("SocketManager connect fail ", host, port);
}

// -- Engine log, error level ----
inline std::string frameTooLong(int32_t size, int32_t slotSize) {
  return "SocketManager: received a frame of " + std::to_string(size) + " bytes, longer than the " +
         std::to_string(slotSize) + "-byte receive slot; connection closed";
}
// The error can be a send that would merely have blocked, since `sendAll` returns that errno too,
// so this can appear while the peer is still there.
inline std::string sendFailed(std::string_view error) { return "SocketManager: send failed: " + std::string(error); }
inline std::string workerEnded(std::string_view error) {
  return "SocketManager: worker thread ended: " + std::string(error);
}
inline std::string noRecvTable(int32_t count) {
  return "SocketManager.update: no receive table (setup not called); frame of " + std::to_string(count) +
         " bytes dropped";
}
inline std::string noOnRecv(int32_t count) {
  return "SocketManager.update: onRecv is not set; frame of " + std::to_string(count) + " bytes not reported";
}
// What failed, for the frame guard's "<what> failed: <error>" lines.
inline constexpr const char* kOnConnect = "SocketManager.update: onConnect";
inline constexpr const char* kOnDisconnect = "SocketManager.update: onDisconnect";
inline constexpr const char* kOnRecv = "SocketManager.update: onRecv";
inline constexpr const char* kWritingRecvTable = "SocketManager.update: writing the receive table";

// -- Errors raised to the caller ----
inline std::string connectWhileBusy(int32_t step) {
  // The step tells the cases apart: 1 is connected but unreported, 2 is connected and reported, 3
  // is a loss still to be reported.
  return "SocketManager.connect: a connection is up or not yet reported (step " + std::to_string(step) +
         "); the current socket will be closed";
}
// 63 is `SEND_QUEUE_SLOTS` (64) less the one slot the ring keeps empty. It is fixed text, so it
// has to change along with that constant.
inline constexpr const char* SEND_QUEUE_FULL = "SocketManager.send: the send queue is full (63 frames waiting)";
inline std::string sendBadLength(int32_t length) {
  // The limits follow from the frame's first byte, to which `writeQueued` adds 2 to get the byte
  // count: 0 + 2 = 2 and 255 + 2 = 257.
  return "SocketManager.send: frame length " + std::to_string(length) + " is outside 2..257";
}
inline constexpr const char* INIT_RUNNING = "SocketManager.init: the worker thread is already running";
inline constexpr const char* THREAD_RUN_OFF_WORKER =
    "SocketManager.threadRun: runs only on the worker thread that init starts";
inline constexpr const char* QUEUE_PUSH_FULL = "SocketManager.Queue.push: the queue is full";
inline constexpr const char* QUEUE_POP_EMPTY = "SocketManager.Queue.pop: the queue is empty";
// One slot stays empty, so a ring of 1 slot could hold 1 - 1 = 0 frames; 2 is the smallest count
// that works.
inline std::string queueBadSize(int32_t bufLen, int32_t subLen) {
  return "SocketManager.Queue.init: needs at least 2 slots of at least 1 byte (got " + std::to_string(bufLen) +
         " of " + std::to_string(subLen) + ")";
}

// -- The echo server (gamehost echo-server) ----
inline std::string echoCannotListen(std::string_view host, int port, std::string_view error) {
  return "echo-server: cannot listen on " + std::string(host) + ":" + std::to_string(port) + ": " +
         std::string(error);
}
inline std::string echoBadFloodSize(int32_t size) {
  return "echo-server: flood body size " + std::to_string(size) + " is outside 1..32766";
}
inline std::string echoListening(std::string_view host, int port) {
  return "echo-server listening on " + std::string(host) + ":" + std::to_string(port);
}

}  // namespace gh::socket_msg
