// Lockstep waits: local work handed to a worker is waited for before a frame,
// a worker held past the limit is named in the error, and a worker waiting
// for the main thread is not waited for (its frame must come first).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "app/player_Lockstep.h"
#include "platform/LocalWork.h"
#include "platform/MainThreadCall.h"
#include "platform/Worker.h"
#include "support/Gate.h"

namespace {

using namespace std::chrono_literals;

using gh::test::Gate;

TEST(Lockstep, WaitsForHandedOffWorkAndNamesAWorkerHeldPastTheLimit) {
  gh::LocalWork work{"gated reader"};
  Gate gate;
  std::atomic<bool> resultPublished{false};
  gh::Worker worker{"gated reader"};
  work.begin();
  worker.start([&](const gh::Worker::Token&) {
    gate.wait();
    resultPublished.store(true);
    work.end();
  });

  const auto problem = gh::app::waitForLocalWork(50ms);
  ASSERT_TRUE(problem.has_value());
  EXPECT_EQ(*problem, "lockstep: waited 50 ms for local work that did not finish: gated reader");

  gate.open();
  EXPECT_EQ(gh::app::waitForLocalWork(20s), std::nullopt);
  EXPECT_TRUE(resultPublished.load()) << "the wait ended before the result was published";
  EXPECT_TRUE(worker.stop(5s));
}

TEST(Lockstep, AWorkerWaitingForTheMainThreadIsNotWaitedForUntilItsCallRan) {
  gh::LocalWork work{"hooked decoder"};
  gh::MainThreadCall call;
  Gate gate;
  std::atomic<bool> hookRan{false};
  gh::Worker worker{"hooked decoder"};
  work.begin();
  worker.start([&](const gh::Worker::Token& token) {
    call.run([&] { hookRan.store(true); }, [&token] { return token.stopRequested(); });
    gate.wait();
    work.end();
  });

  // Idle once the worker posted its call: the frame that serves it may run.
  EXPECT_EQ(gh::app::waitForLocalWork(20s), std::nullopt);
  ASSERT_TRUE(call.pending());
  call.serve();
  EXPECT_TRUE(hookRan.load());
  // After the call the worker's work counts again until it ends.
  EXPECT_NE(gh::app::waitForLocalWork(50ms), std::nullopt);
  gate.open();
  EXPECT_EQ(gh::app::waitForLocalWork(20s), std::nullopt);
  EXPECT_TRUE(worker.stop(5s));
}

TEST(Lockstep, EndingTwiceOrWithoutBeginningLeavesNothingPending) {
  {
    gh::LocalWork dropped{"dropped request"};
    dropped.begin();
    dropped.begin();
  }  // destroyed while pending: a reset, a request object gone
  gh::LocalWork never{"never begun"};
  never.end();
  EXPECT_EQ(gh::app::waitForLocalWork(0ms), std::nullopt);
}

}  // namespace
