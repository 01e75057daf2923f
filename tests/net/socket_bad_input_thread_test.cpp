// SocketManager against a peer that lies: impossible lengths, random bytes
// and floods. The connection ends as designed, the host keeps running and
// the worker allocates nothing while it takes the stream.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/AllocationCounter.h"
#include "socket_test_fixture.h"

namespace socket_test {
namespace {

using gh::test::AllocationCounter;

constexpr size_t SLOT = 32768;

size_t announcedSize(const Bytes& stream, size_t off) {
  return static_cast<size_t>(stream[off] | (stream[off + 1] << 8)) + 3;
}

// What a stream must give, worked out frame by frame: whole frames until a
// whole frame longer than a slot ends the connection, or the stream stops
// inside a frame (the connection stays; the rest waits in the buffer).
struct Expected {
  std::vector<Bytes> bodies;
  bool breaks = false;
  size_t rest = 0;  // bytes left uncut when the connection stays
};
Expected expectedOutcome(const Bytes& stream) {
  Expected e;
  size_t off = 0;
  while (off + 2 < stream.size()) {
    const size_t size = announcedSize(stream, off);
    if (off + size > stream.size()) break;
    if (size > SLOT) {
      e.breaks = true;
      return e;
    }
    e.bodies.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(off + 2),
                          stream.begin() + static_cast<std::ptrdiff_t>(off + size));
    off += size;
  }
  e.rest = stream.size() - off;
  return e;
}

class SocketBadInputTest : public SocketManagerTest {
 protected:
  void TearDown() override {
    AllocationCounter::stopWatching();
    SocketManagerTest::TearDown();
  }

  static void watchWorkerAllocations() { AllocationCounter::watch(0, state().worker.nativeHandle()); }

  // Frames delivered so far must be the first of `bodies`, in order.
  void expectPrefixOf(const std::vector<Bytes>& bodies) {
    ASSERT_LE(frames_.size(), bodies.size());
    for (size_t i = 0; i < frames_.size(); ++i) ASSERT_EQ(frames_[i], bodies[i]) << "frame " << i;
  }

  bool sawOversizedFrame(size_t size) const {
    return log_.contains(gh::LogType::Error, "received a frame of " + std::to_string(size) +
                                                 " bytes, longer than the 32768-byte receive slot");
  }
};

// An announced length beyond a slot is judged once the frame is whole: until
// then its bytes wait like any partial frame and the connection stays up.
TEST_F(SocketBadInputTest, OversizedFramesEndTheConnectionOnceWholeAndTheHostConnectsAgain) {
  struct Case {
    const char* name;
    int wholeFramesFirst;
    Bytes frame;
    std::vector<size_t> cuts;  // the frame is sent in pieces ending here
  };
  const std::vector<Case> cases = {
      {"all ones", 0, Bytes(65538, 0xFF), {64}},
      {"garbage length after whole frames", 3, concat({Bytes{0x00, 0x80}, filledBody(32769, 4)}), {2, 5000}},
      {"one byte past a slot", 0, serverFrame(filledBody(32767, 1)), {}},
      {"oversized frame in pieces", 1, serverFrame(filledBody(40000, 2)), {3, 39999}},
  };
  int ended = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    frames_.clear();
    connectToPeer();
    log_.clear();
    if (c.wholeFramesFirst > 0) {
      peer_->send(numberedFrames(0, c.wholeFramesFirst));
      ASSERT_TRUE(pump([&] { return frames_.size() == static_cast<size_t>(c.wholeFramesFirst); }));
    }
    size_t sent = 0;
    for (const size_t cut : c.cuts) {
      peer_->send(Bytes(c.frame.begin() + static_cast<std::ptrdiff_t>(sent), c.frame.begin() + static_cast<std::ptrdiff_t>(cut)));
      sent = cut;
      ASSERT_TRUE(waitBuffered(static_cast<int32_t>(sent))) << "the piece up to " << sent << " did not arrive";
      tick(2);
      EXPECT_EQ(state().step.load(), SocketManager::STEP_REPORTED) << "a partial frame ended the connection";
      EXPECT_EQ(disconnects_, ended);
    }
    peer_->send(Bytes(c.frame.begin() + static_cast<std::ptrdiff_t>(sent), c.frame.end()));
    ASSERT_TRUE(pump([&] { return disconnects_ == ended + 1; }));
    ++ended;
    EXPECT_TRUE(sawOversizedFrame(announcedSize(c.frame, 0)));
    expectNumbered(static_cast<size_t>(c.wholeFramesFirst));
    EXPECT_TRUE(peer_->waitForEof());
    EXPECT_FALSE(state().socket.hasLive());
    EXPECT_EQ(state().step.load(), SocketManager::STEP_NONE);
  }
}

// Random streams, short (every whole frame fits a slot) and long (a whole
// frame beyond a slot comes soon). Frames cut in the pass that meets the
// oversized one are still queued when the loss is reported, and a lost
// connection's queued frames are dropped: so a breaking stream delivers a
// prefix of its frames, a staying one delivers them all.
TEST_F(SocketBadInputTest, RandomBytesGiveWholeFramesOrAnEndedConnection) {
  int breaking = 0;
  int staying = 0;
  for (const size_t length : {20000u, 100000u}) {
    for (uint32_t seed = 1; seed <= 4; ++seed) {
      SCOPED_TRACE("length " + std::to_string(length) + ", seed " + std::to_string(seed));
      std::mt19937 random(seed);
      Bytes stream(length);
      for (uint8_t& b : stream) b = static_cast<uint8_t>(random());
      const Expected expected = expectedOutcome(stream);

      frames_.clear();
      connectToPeer();
      log_.clear();
      const int disconnectsBefore = disconnects_;
      peer_->send(stream);
      if (expected.breaks) {
        ++breaking;
        ASSERT_TRUE(pump([&] { return disconnects_ == disconnectsBefore + 1; }));
        EXPECT_TRUE(log_.contains(gh::LogType::Error, "longer than the 32768-byte receive slot"));
        expectPrefixOf(expected.bodies);
      } else {
        ++staying;
        ASSERT_TRUE(pump([&] {
          return frames_.size() == expected.bodies.size() &&
                 state().bufRecvLen.load() == static_cast<int32_t>(expected.rest);
        }));
        EXPECT_EQ(frames_, expected.bodies);
        EXPECT_EQ(disconnects_, disconnectsBefore);
        SocketManager::close();
        ASSERT_TRUE(pumpUntilClosed());
      }
    }
  }
  EXPECT_GT(breaking, 0) << "no stream exercised the oversized frame";
  EXPECT_GT(staying, 0) << "no stream stayed connected";
}

Bytes floodOf(uint32_t frames) {
  Bytes flood;
  flood.reserve(frames * 1003);
  for (uint32_t i = 0; i < frames; ++i) {
    Bytes body(1000, 0x5A);
    for (int b = 0; b < 4; ++b) body[static_cast<size_t>(b)] = static_cast<uint8_t>(i >> (8 * b));
    const Bytes frame = serverFrame(body);
    flood.insert(flood.end(), frame.begin(), frame.end());
  }
  return flood;
}

// A peer that sends 1,000-byte frames faster than the host reads them: every
// frame that arrives is whole and in order; if a receive ever fills the whole
// buffer the connection ends as designed (no error) and the host reconnects.
TEST_F(SocketBadInputTest, FloodIsDeliveredInOrderWithoutWorkerAllocations) {
  const uint8_t* const receiveBytes = state().bufRecv->data();
  connectToPeer();
  watchWorkerAllocations();
  constexpr uint32_t FRAMES = 4000;
  uint32_t next = 0;
  bool inOrder = true;
  SocketManager::onRecv() = [&](int32_t count) {
    const Bytes head = table_->slice(1, 4);
    const uint32_t sequence = head[0] | (head[1] << 8) | (head[2] << 16) | (static_cast<uint32_t>(head[3]) << 24);
    inOrder = inOrder && count == 1000 && sequence == next;
    ++next;
  };
  peer_->send(floodOf(FRAMES));
  ASSERT_TRUE(pump([&] { return next == FRAMES || disconnects_ == 1; }, 30s));
  EXPECT_EQ(AllocationCounter::count(0), 0u) << "the worker allocated while taking the flood";
  AllocationCounter::stopWatching();
  EXPECT_TRUE(inOrder);
  if (disconnects_ == 1) {
    EXPECT_FALSE(log_.contains(gh::LogType::Error, "SocketManager")) << "only a full receive buffer may end it";
    connectToPeer();
  } else {
    EXPECT_EQ(state().step.load(), SocketManager::STEP_REPORTED);
  }
  EXPECT_EQ(state().bufRecv->data(), receiveBytes);
  EXPECT_EQ(state().bufRecv->size(), static_cast<size_t>(SocketManager::RECV_BUFF_SIZE));
}

// Without updates the worker either waits for receive slots with the queue
// full (the peer's sends then block) or, when one receive already filled the
// whole buffer, ends the connection; either way nothing grows and destroy
// ends the worker.
TEST_F(SocketBadInputTest, FloodWithoutUpdatesStaysBoundedAndDestroyEndsIt) {
  connectToPeer();
  watchWorkerAllocations();
  peer_->send(floodOf(3000));
  ASSERT_TRUE(waitUntil([] {
    return state().qRecv.count() == SocketManager::RECV_QUEUE_SLOTS - 1 ||
           state().step.load() == SocketManager::STEP_LOST;
  }));
  if (state().step.load() == SocketManager::STEP_LOST) {
    EXPECT_FALSE(log_.contains(gh::LogType::Error, "SocketManager")) << "only a full receive buffer may end it";
  } else {
    EXPECT_LT(state().bufRecvLen.load(), SocketManager::RECV_BUFF_SIZE);
  }
  SocketManager::destroy();
  EXPECT_TRUE(waitUntil([] { return !state().workerAlive.load(); })) << "the worker did not end";
  EXPECT_EQ(AllocationCounter::count(0), 0u) << "the worker allocated while flooded";
  EXPECT_TRUE(peer_->waitIdle()) << "the peer's blocked send did not fail";
}

}  // namespace
}  // namespace socket_test
