// The one background-worker type: start, stop requests that wake a sleeping
// body, a deadline for threads that do not stop, generations that never
// overlap, and the registry the player drains at exit.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/Gate.h"
#include "platform/Log.h"
#include "platform/Worker.h"

namespace {

using namespace std::chrono_literals;

bool waitFor(const std::function<bool()>& condition, std::chrono::seconds atMost = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + atMost;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

bool isRunning(const std::string& name) {
  const auto names = gh::WorkerRegistry::running();
  return std::find(names.begin(), names.end(), name) != names.end();
}

// A body that does nothing but wait for its stop request.
void sleepUntilStopped(const gh::Worker::Token& token) {
  while (token.sleepFor(1h)) {
  }
}

// A worker whose body ignores stop requests until the test opens the gate,
// like a thread inside a blocking name lookup. Started and entered on
// construction; released and ended at the end of the scope at the latest.
struct StuckWorker {
  explicit StuckWorker(const std::string& name) : worker(name) {
    worker.start([this](const gh::Worker::Token&) {
      entered = true;
      gate.wait();
    });
    EXPECT_TRUE(waitFor([this] { return entered.load(); }));
  }
  ~StuckWorker() {
    gate.open();
    EXPECT_TRUE(gh::WorkerRegistry::drain(10s).empty());
  }
  gh::test::Gate gate;
  std::atomic<bool> entered{false};
  gh::Worker worker;
};

TEST(Worker, StopWakesASleepingBodyAndJoinsIt) {
  gh::Worker worker("test sleeper");
  std::atomic<int> passes{0};
  worker.start([&](const gh::Worker::Token& token) {
    while (token.sleepFor(1h)) ++passes;
  });
  EXPECT_TRUE(worker.alive());
  EXPECT_TRUE(isRunning("test sleeper"));
  const auto before = std::chrono::steady_clock::now();
  EXPECT_TRUE(worker.stop(10s));
  EXPECT_LT(std::chrono::steady_clock::now() - before, 5s) << "the stop request did not wake the sleep";
  EXPECT_FALSE(worker.alive());
  EXPECT_FALSE(isRunning("test sleeper"));
  EXPECT_EQ(passes, 0);
  EXPECT_TRUE(worker.stop(0ms)) << "a stopped worker stops again at once";
}

TEST(Worker, WakeEndsOneSleepEarlyWithoutStopping) {
  gh::Worker worker("test waker");
  std::atomic<int> passes{0};
  worker.start([&](const gh::Worker::Token& token) {
    while (token.sleepFor(1h)) ++passes;
  });
  worker.wake();
  EXPECT_TRUE(waitFor([&] { return passes.load() == 1; }));
  EXPECT_TRUE(worker.alive());
  worker.wake();
  EXPECT_TRUE(waitFor([&] { return passes.load() == 2; }));
  EXPECT_TRUE(worker.stop(10s));
  EXPECT_EQ(passes, 2);
}

TEST(Worker, SecondStartWhileRunningIsRefusedAndAStoppedWorkerStartsAgain) {
  gh::Worker worker("test restart");
  std::atomic<int> runs{0};
  const auto body = [&](const gh::Worker::Token& token) {
    ++runs;
    sleepUntilStopped(token);
  };
  worker.start(body);
  EXPECT_THROW(worker.start(body), std::logic_error);
  ASSERT_TRUE(waitFor([&] { return runs == 1; }));
  ASSERT_TRUE(worker.stop(10s));
  worker.start(body);
  EXPECT_TRUE(waitFor([&] { return runs == 2; }));
  EXPECT_TRUE(worker.stop(10s));
}

TEST(Worker, AThreadThatDoesNotStopIsLeftRunningAndTheNextGenerationWaitsForIt) {
  StuckWorker stuck("test stuck");
  gh::Worker& worker = stuck.worker;

  EXPECT_FALSE(worker.stop(20ms));
  EXPECT_TRUE(worker.alive());
  EXPECT_THROW(worker.stopOrThrow(20ms), std::runtime_error);

  // Started again: returns at once, and the new body waits for the old one.
  std::atomic<bool> secondRan{false};
  const auto before = std::chrono::steady_clock::now();
  worker.start([&](const gh::Worker::Token& token) {
    secondRan = true;
    sleepUntilStopped(token);
  });
  EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(secondRan) << "two generations ran side by side";
  stuck.gate.open();
  EXPECT_TRUE(waitFor([&] { return secondRan.load(); }));
  EXPECT_TRUE(worker.stop(10s));
  EXPECT_TRUE(gh::WorkerRegistry::drain(10s).empty()) << "the first generation did not end";
}

TEST(Worker, AFailingBodyIsLoggedAndEndsOnlyItsThread) {
  gh::LogCapture log;
  gh::Worker worker("test failing");
  worker.start([](const gh::Worker::Token&) { throw std::runtime_error("disk on fire"); });
  ASSERT_TRUE(waitFor([&] { return !worker.alive(); }));
  EXPECT_TRUE(log.contains(gh::LogType::Error, "worker \"test failing\" ended: disk on fire"));
  EXPECT_TRUE(worker.stop(0ms));
}

TEST(WorkerRegistry, DrainStopsEveryThreadAndNamesTheOnesPastTheDeadline) {
  StuckWorker stuck("test drain stuck");
  gh::Worker polite("test drain polite");
  polite.start(sleepUntilStopped);

  EXPECT_EQ(gh::WorkerRegistry::drain(50ms), std::vector<std::string>{"test drain stuck"});
  EXPECT_FALSE(polite.alive());
  EXPECT_TRUE(stuck.worker.alive());
  stuck.gate.open();
  EXPECT_TRUE(gh::WorkerRegistry::drain(10s).empty());
  EXPECT_FALSE(stuck.worker.alive());
  EXPECT_TRUE(gh::WorkerRegistry::running().empty());
}

}  // namespace
