// The fixture of the SocketManager tests: a fresh SocketManager with its
// worker running, a recording script table and callbacks, a peer server, and
// a check that every descriptor opened during the test was closed again.
#pragma once

#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <memory>
#include <string>
#include <vector>

#include "net/SocketManager.h"
#include "platform/Log.h"
#include "ResolverGuard.h"
#include "socket_test_peer.h"
#include "socket_test_worker.h"

namespace socket_test {

class SocketManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gh::Log::setSink(nullptr);
    SocketManager::reset();
    SocketManager::state().probeHost = kNumericProbeHost;
    resolver_guard::takeNamesLookedUp();
    descriptorsBefore_ = openDescriptorCount();
    peer_ = std::make_unique<TestPeer>(peerOptions());
    table_ = std::make_shared<RecordingTable>();
    SocketManager::setup(table_);
    SocketManager::onConnect() = [this] { ++connects_; };
    SocketManager::onDisconnect() = [this] { ++disconnects_; };
    SocketManager::onRecv() = [this](int32_t count) { frames_.push_back(table_->slice(1, count)); };
    SocketManager::init();
  }

  void TearDown() override {
    stopWorkerWithin(10s);
    SocketManager::reset();
    peer_.reset();
    EXPECT_EQ(resolver_guard::takeNamesLookedUp(), std::vector<std::string>{}) << "a test waited for the resolver";
    EXPECT_EQ(openDescriptorCount(), descriptorsBefore_) << "a descriptor was leaked";
    gh::Log::resetSink();
  }

  virtual TestPeer::Options peerOptions() { return {}; }

  static SocketManager::State& state() { return SocketManager::state(); }

  // Waits for `done`, calling update before every check like the fixed tick.
  static bool pump(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s) {
    return waitUntil(done, timeout, [] { SocketManager::update(); });
  }

  // Runs `ticks` fixed ticks back to back.
  static void tick(int ticks) {
    for (int i = 0; i < ticks; ++i) SocketManager::update();
  }

  void connectToPeer() {
    const int connectsBefore = connects_;
    // Counted before the connect: the worker may connect before this thread runs again.
    const int acceptedBefore = peer_->acceptedCount();
    SocketManager::connect("127.0.0.1", peer_->port());
    ASSERT_TRUE(peer_->waitAccepted(acceptedBefore + 1)) << "the worker did not connect";
    ASSERT_TRUE(pump([&] { return connects_ == connectsBefore + 1; })) << "onConnect was not called";
  }

  // Waits until the worker has read `bytes` bytes that it has not yet cut.
  static bool waitBuffered(int32_t bytes) {
    return waitUntil([&] { return state().bufRecvLen.load() == bytes; });
  }

  // Waits until the worker has closed its socket and left the reported
  // state; update runs meanwhile, so a wrongly reported loss is seen.
  static bool pumpUntilClosed() {
    return pump([] { return !state().socket.hasLive() && state().step.load() != SocketManager::STEP_REPORTED; });
  }

  // Waits until the worker has written every queued frame (it pops a frame
  // only after the peer may already have read it).
  static bool waitSendQueueEmpty() {
    return waitUntil([] { return state().qSend.count() == 0; });
  }

  // Frame i of a numbered series: body = 16-bit little-endian i.
  static Bytes numberedFrame(int i) { return serverFrame({static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)}); }
  static Bytes numberedFrames(int first, int count) {
    Bytes all;
    for (int i = first; i < first + count; ++i) {
      const Bytes f = numberedFrame(i);
      all.insert(all.end(), f.begin(), f.end());
    }
    return all;
  }

  // Leaves the worker waiting for a free receive slot: frames 0..count-1
  // (count > 127) arrive in one segment while update is not called, 127 of
  // them fill the queue and the rest wait in bufRecv.
  void blockWorkerOnFullReceiveQueue(int count) {
    ASSERT_GT(count, 127);
    peer_->send(numberedFrames(0, count));
    ASSERT_TRUE(waitUntil([&] { return state().qRecv.count() == 127 && state().bufRecvLen.load() == 4 * count; }))
        << "the worker did not fill the receive queue";
  }

  // Frames delivered so far must be 0, 1, 2, ... in order.
  void expectNumbered(size_t count) {
    ASSERT_EQ(frames_.size(), count);
    expectNumberedPrefix();
  }
  void expectNumberedPrefix() {
    for (size_t i = 0; i < frames_.size(); ++i)
      ASSERT_EQ(frames_[i], (Bytes{static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)})) << "frame " << i;
  }

  // Bytes waiting in the kernel for the worker's socket.
  static int waitingInKernel() {
    int waiting = -1;
    const int fd = state().socket.liveFd();
    if (fd >= 0) ::ioctl(fd, FIONREAD, &waiting);
    return waiting;
  }

  gh::LogCapture log_;
  std::unique_ptr<TestPeer> peer_;
  std::shared_ptr<RecordingTable> table_;
  int connects_ = 0;
  int disconnects_ = 0;
  std::vector<Bytes> frames_;

 private:
  int descriptorsBefore_ = 0;
};

}  // namespace socket_test
