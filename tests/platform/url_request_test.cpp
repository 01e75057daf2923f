/*
 * Checks that UrlRequest reads plain files and entries inside zip packages, and reports failures
 * as text. The fixture writes one file and one small package to a temporary directory. Requests
 * complete only as the engine steps, so the tests create an Engine first and drive it through
 * stepUntilDone.
 */
#include "platform/engine/UrlRequest.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/engine/Engine.h"

namespace {

namespace fs = std::filesystem;
using gh::engine::Engine;
using gh::engine::UrlRequest;

// Steps frames until the request is done, up to a deadline.
bool stepUntilDone(Engine& engine, const UrlRequest& request) {
  // A steady clock keeps the limit at ten seconds even if the system time changes.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!request.isDone() && std::chrono::steady_clock::now() < deadline) {
    engine.step(0.016);
    // The short sleep gives a read outside this thread time to finish between frames.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return request.isDone();
}

class UrlRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's directory.
    dir = fs::temp_directory_path() / ("gh_url_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "plain.txt") << "hello";
    int err = 0;
    zip_t* zip = zip_open((dir / "game.apk").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    // Static because libzip does not copy the buffer and reads it only in zip_close. sizeof minus
    // 1 leaves out the terminator, so the entry holds 5 bytes.
    static const char cfg[] = "1.0.7";
    zip_file_add(zip, "assets/cfg", zip_source_buffer(zip, cfg, sizeof cfg - 1, 0), 0);
    zip_close(zip);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(UrlRequestTest, ReadsFilesAndPackageEntriesOnALaterFrame) {
  Engine engine;
  auto file = UrlRequest::Get("file://" + (dir / "plain.txt").string());
  auto entry = UrlRequest::Get("jar:file://" + (dir / "game.apk").string() + "!/assets/cfg");
  // Even a finished read is not reported within the frame it was sent in.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // No frame has been stepped yet, so the request must still be open after the wait.
  EXPECT_FALSE(file->isDone());
  ASSERT_TRUE(stepUntilDone(engine, *file));
  ASSERT_TRUE(stepUntilDone(engine, *entry));
  EXPECT_EQ(file->error(), "");
  EXPECT_EQ(file->text(), "hello");
  EXPECT_EQ(entry->error(), "");
  EXPECT_EQ(entry->text(), "1.0.7");
}

TEST_F(UrlRequestTest, FailuresCarryAnErrorText) {
  Engine engine;
  const std::string apk = "jar:file://" + (dir / "game.apk").string();
  // In order: a missing file, a missing entry, a missing package, a package URL without an entry
  // part, and a scheme that is not supported.
  for (const std::string& url : {"file://" + (dir / "missing").string(), apk + "!/assets/missing",
                                "jar:file://" + (dir / "nope.apk").string() + "!/assets/cfg", apk, std::string("ftp://x/y")}) {
    auto request = UrlRequest::Get(url);
    ASSERT_TRUE(stepUntilDone(engine, *request)) << url;
    EXPECT_NE(request->error(), "") << url;
    EXPECT_TRUE(request->bytes().empty()) << url;
  }
}

}  // namespace
