#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "console/ConsoleScene.h"
#include "platform/Log.h"

namespace {

// A worker that logs while the console draws: its lines reach the list on
// the console's thread, all of them, each one once.
TEST(DebuggerXThreads, LinesLoggedOnAnotherThreadAreCapturedOnTheConsolesThread) {
  gh::Log::setSink({});
  gh::test::ConsoleScene scene;
  scene.console->_expansion = true;
  scene.console->_windowRect = {0, 0, 1200, 800};
  constexpr int kLines = 2000;
  std::atomic<bool> done{false};
  std::thread worker([&done] {
    for (int i = 0; i < kLines; ++i) gh::Log::warning("from the worker " + std::to_string(i));
    done = true;
  });
  // Frames run while the worker logs, up to a deadline.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done && std::chrono::steady_clock::now() < deadline) scene.driver.frame();
  worker.join();
  EXPECT_TRUE(done);
  scene.driver.frame();
  gh::Log::resetSink();
  ASSERT_EQ(scene.console->_logInformations.size(), static_cast<size_t>(kLines));
  EXPECT_EQ(scene.console->_warningLogCount, kLines);
  EXPECT_EQ(scene.console->_logInformations.back().message, "from the worker " + std::to_string(kLines - 1));
  EXPECT_EQ(scene.console->_fpsColor, console_colors::yellow);
}

}  // namespace
