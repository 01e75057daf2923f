// SocketManager against a real peer on 127.0.0.1: connecting, framing,
// sending, reporting and closing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "net/http/Ports.h"
#include "socket_test_fixture.h"

namespace socket_test {
namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

std::string portText(uint16_t port) { return std::to_string(port); }

// -- Connecting ----

TEST_F(SocketManagerTest, ConnectLogsProbeBeginAndSuccessAndReportsOnce) {
  connectToPeer();
  const std::string at = "127.0.0.1 " + portText(peer_->port());
  EXPECT_TRUE(log_.contains(gh::LogType::Log, "SocketManager connect begin " + at));
  EXPECT_TRUE(log_.contains(gh::LogType::Log, "SocketManager connect success " + at));
  EXPECT_TRUE(log_.contains(gh::LogType::Log, "AddressFamily.InterNetwork"));
  EXPECT_EQ(state().step.load(), SocketManager::STEP_REPORTED);
  // More ticks after the report: a connect reported a second time would raise connects_ above 1.
  tick(5);
  EXPECT_EQ(connects_, 1);
  EXPECT_EQ(disconnects_, 0);
}

TEST_F(SocketManagerTest, FailedConnectsAreReportedAsDisconnects) {
  // Bound but not listening for the whole test: no other process can take it.
  const gh::test::RefusingPort refusing;
  const auto closedPort = static_cast<uint16_t>(refusing.port());
  struct Case {
    std::string host;
    int32_t port;
  };
  // The first port refuses the connection. The others already fail in resolving: an empty name, a
  // port above 65535, and an IPv6 literal, which has no address for an IPv4 socket.
  const Case cases[] = {{"127.0.0.1", closedPort}, {"", 80}, {"127.0.0.1", 70000}, {"::1", 80}};
  int reported = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host + " " + std::to_string(c.port));
    SocketManager::connect(c.host, c.port);
    // disconnects_ keeps counting over the cases, so each one waits for exactly one report more
    // than the case before.
    ASSERT_TRUE(pump([&] { return disconnects_ == reported + 1; }));
    ++reported;
    EXPECT_TRUE(log_.contains(gh::LogType::Log, "SocketManager connect fail " + c.host + " " + std::to_string(c.port)));
    EXPECT_EQ(state().step.load(), SocketManager::STEP_NONE);
    EXPECT_FALSE(state().socket.hasLive());
  }
  EXPECT_EQ(connects_, 0);
}

TEST_F(SocketManagerTest, ConnectBeforeInitIsCarriedOutAndASecondOneReplacesIt) {
  const gh::test::RefusingPort refusing;
  const auto closedPort = static_cast<uint16_t>(refusing.port());
  SocketManager::reset();  // as at start-up: the scripts run before init
  state().probeHost = kNumericProbeHost;
  SocketManager::onConnect() = [this] { ++connects_; };
  SocketManager::onDisconnect() = [this] { ++disconnects_; };
  SocketManager::connect("127.0.0.1", peer_->port());
  // Both calls come before init, so no worker can have taken the first address yet. The live peer
  // comes first and the refusing port second: an accepted connection would show that the wrong one
  // was used.
  SocketManager::connect("127.0.0.1", closedPort);  // not taken yet: the worker goes here instead
  SocketManager::init();
  ASSERT_TRUE(pump([&] { return disconnects_ == 1; }));
  EXPECT_TRUE(log_.contains(gh::LogType::Log, "SocketManager connect fail 127.0.0.1 " + portText(closedPort)));
  EXPECT_EQ(peer_->acceptedCount(), 0) << "the replaced host was connected";
  EXPECT_EQ(connects_, 0);
  connectToPeer();
}

TEST_F(SocketManagerTest, ConnectWhileConnectedRaisesAndClosesWithoutReport) {
  connectToPeer();
  // The call has two effects: it throws to the caller, and it closes the connection that was up,
  // which the peer sees as the end of the stream. The new address is not tried, so no "connect
  // begin" line for port 1 may appear.
  EXPECT_THAT([] { SocketManager::connect("127.0.0.1", 1); },
              ThrowsMessage<std::runtime_error>(HasSubstr("a connection is up")));
  EXPECT_TRUE(peer_->waitForEof()) << "the current connection was not closed";
  ASSERT_TRUE(pumpUntilClosed());
  // What follows checks that something did not happen; these ticks give a late disconnect report
  // the chance to show up first.
  tick(5);
  EXPECT_EQ(disconnects_, 0);
  EXPECT_EQ(state().step.load(), SocketManager::STEP_NONE);
  EXPECT_FALSE(log_.contains("connect begin 127.0.0.1 1"));
  EXPECT_EQ(peer_->acceptedCount(), 1);

  connectToPeer();  // a new connect after the close works
}

TEST_F(SocketManagerTest, CloseNeverReportsADisconnect) {
  connectToPeer();
  SocketManager::close();
  // No update has run since close, so close itself must have put the step back.
  EXPECT_EQ(state().step.load(), SocketManager::STEP_NONE);
  EXPECT_TRUE(peer_->waitForEof());
  ASSERT_TRUE(pumpUntilClosed());
  tick(5);
  EXPECT_EQ(disconnects_, 0);
}

TEST_F(SocketManagerTest, ServerHangUpIsReportedOnTheNextTick) {
  connectToPeer();
  peer_->hangUp();
  ASSERT_TRUE(pump([&] { return disconnects_ == 1; }));
  // This line marks a hang-up by the peer. The test of the full receive buffer checks that it is
  // absent there, which keeps the two endings apart in the log.
  EXPECT_TRUE(log_.contains(gh::LogType::Log, "!socket.Connected"));
  EXPECT_EQ(state().step.load(), SocketManager::STEP_NONE);
  EXPECT_FALSE(state().socket.hasLive());
  connectToPeer();  // and the host connects again
  EXPECT_EQ(disconnects_, 1);
}

// -- Receiving ----

TEST_F(SocketManagerTest, FrameSplitOverReceivesIsDeliveredOnceWhole) {
  connectToPeer();
  const Bytes body = filledBody(40, 3);
  const Bytes frame = serverFrame(body);
  // A 40-byte body makes a 42-byte frame, sent here as 1, 19 and 22 bytes: the first cut falls
  // inside the two-byte length field, the second inside the body. Waiting for the buffered count
  // after each piece keeps the pieces from arriving in one receive.
  peer_->send(Bytes(frame.begin(), frame.begin() + 1));
  ASSERT_TRUE(waitBuffered(1));
  peer_->send(Bytes(frame.begin() + 1, frame.begin() + 20));
  ASSERT_TRUE(waitBuffered(20));
  tick(3);
  EXPECT_TRUE(frames_.empty());
  peer_->send(Bytes(frame.begin() + 20, frame.end()));
  ASSERT_TRUE(pump([&] { return frames_.size() == 1; }));
  EXPECT_EQ(frames_[0], body);
  EXPECT_EQ(state().bufRecvLen.load(), 0);
}

TEST_F(SocketManagerTest, SeveralFramesOfOneReceiveAreDeliveredInOneTick) {
  connectToPeer();
  // The one-byte body has length field 0, the smallest there is. The 300-byte body has 299, which
  // needs both length bytes (0x2B, 0x01).
  const Bytes a = filledBody(1, 9), b = filledBody(300, 1), c = filledBody(7, 5);
  peer_->send(concat({serverFrame(a), serverFrame(b), serverFrame(c)}));
  // All three frames must be queued before the single update below; an earlier update could find
  // just some of them and the count would depend on timing.
  ASSERT_TRUE(waitUntil([] { return state().qRecv.count() == 3; }));
  SocketManager::update();
  ASSERT_EQ(frames_.size(), 3u);
  EXPECT_EQ(frames_[0], a);
  EXPECT_EQ(frames_[1], b);
  EXPECT_EQ(frames_[2], c);
}

TEST_F(SocketManagerTest, LengthFieldAloneWaitsForItsBodyByte) {
  connectToPeer();
  std::vector<int32_t> counts;
  SocketManager::onRecv() = [&](int32_t count) { counts.push_back(count); };
  // The length field holds the body size minus one, so 0 announces one body byte and a frame of 3
  // bytes. With 2 bytes buffered the frame is not whole yet, and onRecv must stay silent.
  peer_->send({0, 0});
  ASSERT_TRUE(waitBuffered(2));
  tick(3);
  EXPECT_TRUE(counts.empty());
  peer_->send({0x41});
  ASSERT_TRUE(pump([&] { return counts.size() == 1; }));
  EXPECT_EQ(counts[0], 1);
  // The receive table counts from 1, so the first body byte is entry 1.
  EXPECT_EQ(table_->values.at(1), 0x41);
}

TEST_F(SocketManagerTest, LargestFrameIsDeliveredAndOneByteMoreBreaksTheConnection) {
  connectToPeer();
  // With the two length bytes this frame is 32768 bytes, exactly one receive slot. The next body,
  // one byte longer, makes 32769 and is refused.
  const Bytes largest = filledBody(32766, 11);
  peer_->send(serverFrame(largest));
  ASSERT_TRUE(pump([&] { return frames_.size() == 1; }));
  EXPECT_EQ(frames_[0], largest);

  peer_->send(serverFrame(filledBody(32767, 1)));
  ASSERT_TRUE(pump([&] { return disconnects_ == 1; }));
  EXPECT_TRUE(log_.contains(gh::LogType::Error, "frame of 32769 bytes"));
  EXPECT_EQ(frames_.size(), 1u);
  EXPECT_TRUE(peer_->waitForEof());
}

TEST_F(SocketManagerTest, ReceiveThatFillsTheWholeBufferEndsTheConnection) {
  connectToPeer();
  // Room in the kernel for all 131,072 bytes to wait for one receive.
  const int big = 1 << 20;
  ASSERT_EQ(::setsockopt(state().socket.liveFd(), SOL_SOCKET, SO_RCVBUF, &big, sizeof big), 0);
  // The worker must be stuck before the large frames are sent: while it waits for a free slot it
  // does not receive, so they pile up in the kernel and can be taken by one receive.
  blockWorkerOnFullReceiveQueue(128);
  Bytes four;
  for (uint8_t i = 0; i < 4; ++i) four = concat({four, serverFrame(filledBody(32766, i))});
  ASSERT_EQ(four.size(), 131072u);
  peer_->send(four);
  // Pumping frees slots and wakes the worker. If it woke before all four frames had arrived, a
  // receive could take fewer bytes and not fill the buffer.
  ASSERT_TRUE(waitUntil([] { return waitingInKernel() == 131072; }));

  ASSERT_TRUE(pump([&] { return disconnects_ == 1; }));
  // The small frames and none of the four large ones. The last small frame
  // is cut one pass before the loss; a tick that does not come in between
  // leaves it queued, and a lost connection's queued frames are dropped.
  EXPECT_GE(frames_.size(), 127u);
  EXPECT_LE(frames_.size(), 128u);
  expectNumberedPrefix();
  // This ending is neither a hang-up nor an error, so neither line may be in the log.
  EXPECT_FALSE(log_.contains("!socket.Connected"));
  EXPECT_FALSE(log_.contains(gh::LogType::Error, "SocketManager"));
  EXPECT_TRUE(peer_->waitForEof());
}

TEST_F(SocketManagerTest, FullReceiveQueueMakesTheWorkerWaitForUpdate) {
  connectToPeer();
  blockWorkerOnFullReceiveQueue(300);
  EXPECT_EQ(state().step.load(), SocketManager::STEP_REPORTED);
  // Each update takes frames out and gives the worker slots to go on with, so all 300 arrive in
  // order although they did not fit the queue together.
  ASSERT_TRUE(pump([&] { return frames_.size() == 300; }, 10s));
  expectNumbered(300);
  EXPECT_EQ(disconnects_, 0);
}

TEST_F(SocketManagerTest, FramesOfTheNewConnectionBeforeTheFirstUpdateAreDiscarded) {
  // Connects by hand, with no update until the frames are queued: the step then still says
  // connected but not yet reported.
  SocketManager::connect("127.0.0.1", peer_->port());
  ASSERT_TRUE(peer_->waitAccepted());
  peer_->send(numberedFrames(100, 2));
  ASSERT_TRUE(waitUntil([] { return state().qRecv.count() == 2; }));
  EXPECT_EQ(state().step.load(), SocketManager::STEP_CONNECTED);
  // This update reports the connect and drops the two frames queued before it. They carry the
  // numbers 100 and 101, so a delivered one would fail the check for frame 0 at the end.
  SocketManager::update();
  EXPECT_EQ(connects_, 1);
  peer_->send(numberedFrame(0));
  ASSERT_TRUE(pump([&] { return !frames_.empty(); }));
  tick(3);
  expectNumbered(1);
}

TEST_F(SocketManagerTest, ShorterFrameLeavesTheEntriesOfAnEarlierLongerOne) {
  connectToPeer();
  std::vector<int32_t> counts;
  SocketManager::onRecv() = [&](int32_t count) { counts.push_back(count); };
  peer_->send(concat({serverFrame({1, 2, 3, 4, 5}), serverFrame({9, 8})}));
  ASSERT_TRUE(pump([&] { return counts.size() == 2; }));
  EXPECT_EQ(counts, (std::vector<int32_t>{5, 2}));
  // The second frame overwrites entries 1 and 2 and leaves 3, 4 and 5 from the first. A script
  // must therefore go by the count passed to onRecv, not by what the table holds.
  EXPECT_EQ(table_->slice(1, 5), (Bytes{9, 8, 3, 4, 5}));
  table_->rawSetInt(20, 77);
  peer_->send(serverFrame({6}));
  ASSERT_TRUE(pump([&] { return counts.size() == 3; }));
  EXPECT_EQ(table_->values.at(20), 77) << "entries above the frame are not touched";
}

// -- What update does with each frame ----

TEST_F(SocketManagerTest, FailingOrMissingOnRecvIsLoggedAndDeliveryGoesOn) {
  connectToPeer();
  int calls = 0;
  SocketManager::onRecv() = [&](int32_t count) {
    // Throws on the first frame alone; the two later calls show that update catches the error and
    // goes on with the queue.
    if (++calls == 1) throw std::runtime_error("script error in onRecv");
  };
  peer_->send(numberedFrames(0, 3));
  ASSERT_TRUE(pump([&] { return calls == 3; }));
  EXPECT_TRUE(log_.contains(gh::LogType::Exception, "SocketManager.update: onRecv failed: script error in onRecv"));

  SocketManager::onRecv() = {};
  const int writesBefore = table_->writes;
  // These are frames 7 and 8. The table ends up with the later one, whose number 8 is stored low
  // byte first as 8, 0.
  peer_->send(numberedFrames(7, 2));
  ASSERT_TRUE(pump([&] { return table_->writes == writesBefore + 2; }));
  EXPECT_EQ(table_->slice(1, 2), (Bytes{8, 0})) << "the table is still written";
  EXPECT_TRUE(log_.contains(gh::LogType::Error, "onRecv is not set; frame of 2 bytes"));
  EXPECT_EQ(state().step.load(), SocketManager::STEP_REPORTED);
}

TEST_F(SocketManagerTest, WithoutATableFramesAreDroppedWithOneErrorEach) {
  connectToPeer();
  SocketManager::setup(nullptr);
  peer_->send(numberedFrames(0, 2));
  ASSERT_TRUE(waitUntil([] { return state().qRecv.count() == 2; }));
  // Cleared after the frames are queued and before the one update, so the errors counted below are
  // those of that update: one for each of the two frames.
  log_.clear();
  SocketManager::update();
  EXPECT_TRUE(frames_.empty()) << "onRecv is not called for a dropped frame";
  EXPECT_EQ(state().qRecv.count(), 0);
  int errors = 0;
  for (const auto& e : log_.entries())
    if (e.type == gh::LogType::Error && e.message.find("no receive table") != std::string::npos) ++errors;
  EXPECT_EQ(errors, 2);

  SocketManager::setup(table_);
  peer_->send(numberedFrame(0));
  ASSERT_TRUE(pump([&] { return frames_.size() == 1; }));
  expectNumbered(1);
}

TEST_F(SocketManagerTest, UpdateWithoutAnythingToReportCallsNothing) {
  tick(3);
  EXPECT_EQ(connects_ + disconnects_, 0);
  EXPECT_TRUE(frames_.empty());
}

// -- Sending ----

TEST_F(SocketManagerTest, SendWritesByteZeroAndTheStagedBytes) {
  connectToPeer();
  gh::Bytes& staged = *SocketManager::getBufSend();
  EXPECT_EQ(SocketManager::getBufSend(), state().bufSend) << "getBufSend hands out bufSend itself";
  // The shortest frame, the longest and one between. Byte 0 carries the payload size n - 2, so 257
  // gives 255, the most that fits in a byte.
  for (const int32_t n : {2, 257, 40}) {
    SCOPED_TRACE(n);
    // The loop also fills byte 0, with 0xC0, which is 192. None of the three sizes gives that
    // value (0, 255 and 38), so the check of byte 0 shows that send writes it itself.
    for (int32_t i = 0; i < n; ++i) staged[static_cast<size_t>(i)] = static_cast<uint8_t>(0xC0 ^ (i * 13));
    staged[1] = 0x7A;
    SocketManager::send(n);
    const Bytes written = peer_->read(static_cast<size_t>(n));
    ASSERT_EQ(written.size(), static_cast<size_t>(n));
    EXPECT_EQ(written[0], n - 2);
    EXPECT_EQ(written[1], 0x7A);
    EXPECT_TRUE(std::equal(written.begin() + 2, written.end(), staged.begin() + 2));
  }
  // The last good frame must have left the queue, or the zero counts below would not show that the
  // refused ones stayed out.
  ASSERT_TRUE(waitSendQueueEmpty());
  // 1 and 258 lie just outside the range; the others are zero, negative and far too large.
  for (const int32_t n : {1, 258, 0, -5, 100000}) {
    SCOPED_TRACE(n);
    EXPECT_THAT([n] { SocketManager::send(n); }, ThrowsMessage<std::runtime_error>(HasSubstr("outside 2..257")));
    EXPECT_EQ(state().qSend.count(), 0);
  }
  staged[1] = 0;
  staged[2] = 0x5C;
  // The stream keeps its order, so any byte written for a refused frame would be read ahead of
  // this one.
  SocketManager::send(3);
  EXPECT_EQ(peer_->read(3), (Bytes{1, 0, 0x5C})) << "nothing was written for the refused frames";
}

TEST_F(SocketManagerTest, SixtyFourthQueuedFrameIsRefused) {
  connectToPeer();
  blockWorkerOnFullReceiveQueue(130);  // the worker writes no frame while it waits
  gh::Bytes& staged = *SocketManager::getBufSend();
  staged[1] = 0;
  for (int i = 0; i < 63; ++i) {
    staged[2] = static_cast<uint8_t>(i);
    ASSERT_NO_THROW(SocketManager::send(3)) << "frame " << i;
  }
  // The 64th frame throws and leaves the 63 queued ones as they are.
  EXPECT_THAT([] { SocketManager::send(3); }, ThrowsMessage<std::runtime_error>(HasSubstr("send queue is full")));
  EXPECT_EQ(state().qSend.count(), 63);

  // Emptying the receive queue sets the worker free to write. The 63 frames then come out in the
  // order they were queued, each with its number in the third byte.
  ASSERT_TRUE(pump([&] { return frames_.size() == 130; }));
  expectNumbered(130);
  const Bytes written = peer_->read(63 * 3);
  ASSERT_EQ(written.size(), 63u * 3);
  for (int i = 0; i < 63; ++i) EXPECT_EQ(written[i * 3 + 2], i) << "frame " << i;
}

TEST_F(SocketManagerTest, SendWithoutASocketQueuesNothing) {
  // Without a socket, send returns quietly before it looks at the length. That is why the 1 below,
  // which throws on a live connection, passes here.
  SocketManager::send(3);
  SocketManager::send(1);  // not even the length is checked
  EXPECT_EQ(state().qSend.count(), 0);
  connectToPeer();
  (*SocketManager::getBufSend())[2] = 0x33;
  SocketManager::send(3);
  EXPECT_EQ(peer_->read(3), (Bytes{1, 0, 0x33}));
}

// -- Ending the worker ----

TEST_F(SocketManagerTest, DestroyClosesTheSocketAndEndsTheWorker) {
  connectToPeer();
  SocketManager::destroy();
  // Checked right after destroy, with no wait: the socket and the step must be cleared by the time
  // it returns. The worker may end a little later, so its flag is waited for.
  EXPECT_FALSE(state().socket.hasLive());
  EXPECT_EQ(state().step.load(), SocketManager::STEP_NONE);
  EXPECT_TRUE(peer_->waitForEof());
  EXPECT_TRUE(waitUntil([] { return !state().workerAlive.load(); })) << "the worker did not end";
  SocketManager::closeSocket();  // teardown and quit both run the steps
  SocketManager::destroy();
  tick(3);
  EXPECT_EQ(disconnects_, 0);
}

TEST_F(SocketManagerTest, DestroyWhileTheWorkerWaitsForAReceiveSlot) {
  connectToPeer();
  blockWorkerOnFullReceiveQueue(200);
  // No update will come to free a slot, so destroy itself has to get the worker out of its wait.
  SocketManager::destroy();
  EXPECT_TRUE(peer_->waitForEof());
  EXPECT_TRUE(waitUntil([] { return !state().workerAlive.load(); })) << "the worker did not end";
}

TEST_F(SocketManagerTest, InitAgainWhileRunningOnlyWarnsAndAfterDestroyStartsAFreshWorker) {
  const auto running = state().worker.nativeHandle();
  SocketManager::init();
  EXPECT_TRUE(log_.contains(gh::LogType::Warning, "already running"));
  EXPECT_EQ(state().worker.nativeHandle(), running) << "a second worker was started";
  SocketManager::destroy();
  SocketManager::init();
  connectToPeer();
}

TEST_F(SocketManagerTest, InitAfterDestroyReturnsAtOnceWhileTheOldWorkerIsStuckInANameLookup) {
  // The hold must be set before the connect, or the worker's lookup would fail at once and there
  // would be nothing stuck to test.
  resolver_guard::holdLookups();
  state().probeHost = resolver_guard::kHeldName;
  SocketManager::connect("127.0.0.1", peer_->port());
  // Makes sure that the worker is inside the lookup before destroy is called.
  ASSERT_TRUE(waitUntil([] { return resolver_guard::heldLookups() == 1; }));
  SocketManager::destroy();
  const auto before = std::chrono::steady_clock::now();
  SocketManager::init();
  // A held lookup can last 30 seconds, so staying under one second shows that init did not wait
  // for the old worker.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 1s) << "init waited for the old worker";
  state().probeHost = kNumericProbeHost;  // for the new worker's connect
  // The held lookup now returns a failure to the stopped worker, which must keep it to itself: a
  // report would raise disconnects_.
  resolver_guard::releaseHeldLookups();
  // The old worker ends without reporting; the new one serves.
  connectToPeer();
  tick(3);
  EXPECT_EQ(connects_, 1);
  EXPECT_EQ(disconnects_, 0) << "the stopped worker reported its failed lookup";
}

TEST_F(SocketManagerTest, ThreadRunRefusesToRunOnTheMainThread) {
  // Called here on the test's own thread, which is not the worker's, so it must throw instead of
  // starting to serve.
  EXPECT_THAT([] { SocketManager::threadRun(); }, ThrowsMessage<std::runtime_error>(HasSubstr("worker thread")));
}

// -- Connecting takes a while: a listener whose accept queue is full ----

class SlowConnectTest : public SocketManagerTest {
 protected:
  // On Linux a backlog of 0 still leaves room for one connection waiting to be accepted. The peer
  // takes none until allowAccept, so that one place stays occupied once it is filled.
  TestPeer::Options peerOptions() override { return {.backlog = 0, .acceptAtOnce = false}; }

  // Another client takes the only place in the peer's accept queue, so the
  // worker's connect blocks until the peer starts accepting (the first
  // retried handshake after that succeeds).
  void SetUp() override {
    // Comes first because it provides the peer whose port the blocker needs.
    SocketManagerTest::SetUp();
    blocker_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(peer_->port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // This connect succeeds although the peer has accepted nothing: the kernel completes the
    // handshake and leaves the connection in the queue.
    ASSERT_EQ(::connect(blocker_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  }
  // A worker still blocked in its connect would wait for the kernel to give
  // up (minutes): let the peer accept first.
  void TearDown() override {
    peer_->allowAccept();
    ::close(blocker_);
    SocketManagerTest::TearDown();
  }

  // The worker has a socket and is still connecting.
  static bool connecting() {
    // The step is also STEP_NONE when nothing is going on; the live socket is what tells a connect
    // in progress from an idle manager.
    return state().socket.hasLive() && state().step.load() == SocketManager::STEP_NONE;
  }

  int blocker_ = -1;
};

TEST_F(SlowConnectTest, FramesQueuedWhileConnectingAreDiscarded) {
  SocketManager::connect("127.0.0.1", peer_->port());
  ASSERT_TRUE(waitUntil(connecting));
  gh::Bytes& staged = *SocketManager::getBufSend();
  staged[1] = 0;
  staged[2] = 0xEE;
  // The socket already exists, so send does not drop these frames as it does without one; they
  // wait in the queue.
  for (int i = 0; i < 3; ++i) SocketManager::send(3);
  EXPECT_EQ(state().qSend.count(), 3);
  // Checked again after the sends: had the connect finished meanwhile, the frames would not have
  // been queued during it.
  EXPECT_TRUE(connecting()) << "the connect ended too early for this test";

  peer_->allowAccept();
  // The blocker is the first accepted connection and the worker's the second. The long limit is
  // needed because the kernel repeats an unanswered handshake after growing pauses.
  ASSERT_TRUE(peer_->waitAccepted(2, 10s));
  ASSERT_TRUE(pump([&] { return connects_ == 1; }, 10s));
  EXPECT_EQ(state().qSend.count(), 0);
  staged[2] = 0x11;
  SocketManager::send(3);
  // A frame left over from the connecting phase would come first and show 0xEE as its third byte.
  EXPECT_EQ(peer_->read(3), (Bytes{1, 0, 0x11})) << "an early frame reached the server";
}

TEST_F(SlowConnectTest, DestroyWhileConnectingLeavesNoSocket) {
  SocketManager::connect("127.0.0.1", peer_->port());
  ASSERT_TRUE(waitUntil(connecting));
  SocketManager::destroy();
  EXPECT_FALSE(state().socket.hasLive());
  // Lets a connect still blocked in the kernel finish, so that the worker can notice the stop and
  // end. A connect that succeeds this late must not be reported, hence the zero count below.
  peer_->allowAccept();
  EXPECT_TRUE(waitUntil([] { return !state().workerAlive.load(); }, 10s)) << "the worker did not end";
  tick(3);
  EXPECT_EQ(connects_, 0);
}

}  // namespace
}  // namespace socket_test
