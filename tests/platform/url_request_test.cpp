/*
 * Runs URL requests against real files and zip archives in a temporary directory, and checks both
 * the delivered bytes and the error text. A request is started first and then only watched while
 * the engine steps, because completion is reported by a frame and not by the read itself. The
 * fixture builds one good package for the ordinary cases, and the last test builds its own archive
 * with false header values.
 */
#include "platform/engine/UrlRequest.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/engine/Engine.h"
#include "support/ZipFixture.h"

namespace {

namespace fs = std::filesystem;
using gh::engine::Engine;
using gh::engine::UrlRequest;

// Steps frames until the request is done, up to a deadline.
bool stepUntilDone(Engine& engine, const UrlRequest& request) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The steady clock bounds the wait, so a request that never finishes fails the caller's
  // assertion instead of hanging the run.
  while (!request.isDone() && std::chrono::steady_clock::now() < deadline) {
    engine.step(0.016);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return request.isDone();
}

class UrlRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(dir / "plain.txt") << "hello";
    int err = 0;
    zip_t* zip = zip_open((dir / "game.apk").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    // libzip reads this buffer when zip_close writes the archive, so it must stay valid until
    // then; static storage ensures that. The size leaves out the terminating NUL, so the entry
    // holds exactly the five characters of 1.0.7.
    static const char cfg[] = "1.0.7";
    zip_file_add(zip, "assets/cfg", zip_source_buffer(zip, cfg, sizeof cfg - 1, 0), 0);
    zip_close(zip);
  }
  gh::test::TempDir dir;
};

TEST_F(UrlRequestTest, ReadsFilesAndPackageEntriesOnALaterFrame) {
  Engine engine;
  auto file = UrlRequest::Get("file://" + dir / "plain.txt");
  auto entry = UrlRequest::Get("jar:file://" + dir / "game.apk" + "!/assets/cfg");
  // Even a finished read is not reported within the frame it was sent in.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // No frame has been stepped since the requests were sent, so the pause alone must not turn them
  // done.
  EXPECT_FALSE(file->isDone());
  ASSERT_TRUE(stepUntilDone(engine, *file));
  // The loop for the first request may already have finished this one, in which case the wait
  // returns without stepping.
  ASSERT_TRUE(stepUntilDone(engine, *entry));
  EXPECT_EQ(file->error(), "");
  EXPECT_EQ(file->text(), "hello");
  EXPECT_EQ(entry->error(), "");
  EXPECT_EQ(entry->text(), "1.0.7");
}

TEST_F(UrlRequestTest, FailuresCarryAnErrorText) {
  Engine engine;
  const std::string apk = "jar:file://" + dir / "game.apk";
  // The five URLs fail at different points: no such file, no such entry, no such archive, a
  // package URL without an entry part, and a scheme that is not handled. The last is wrapped in
  // std::string because the braced list needs one element type.
  for (const std::string& url : {"file://" + dir / "missing", apk + "!/assets/missing",
                                "jar:file://" + dir / "nope.apk" + "!/assets/cfg", apk, std::string("ftp://x/y")}) {
    auto request = UrlRequest::Get(url);
    ASSERT_TRUE(stepUntilDone(engine, *request)) << url;
    EXPECT_NE(request->error(), "") << url;
    EXPECT_TRUE(request->bytes().empty()) << url;
  }
}

// A package read never sets aside what an entry claims before its bytes
// arrive, and reads each entry to its end, so lies fail the request.
TEST_F(UrlRequestTest, LyingPackageEntriesFailWithWhatIsWrong) {
  using gh::test::ZipField;
  struct Case {
    const char* entry;
    ZipField field;
    uint32_t value;
    const char* says;
  } cases[] = {{"assets/huge", ZipField::Size, 0xfffffff0, "it claims 4294967280 bytes, more than its"},
               {"assets/longer", ZipField::Size, 4000, "it holds more than the 4000 bytes it claims"},
               {"assets/shorter", ZipField::Size, 6000, "it holds 5000 bytes, not the 6000 it claims"},
               {"assets/bad-crc", ZipField::Crc, 0x12345678, "its data is damaged: CRC error"}};
  std::vector<gh::test::ZipEntry> entries;
  for (const Case& c : cases) entries.push_back({c.entry, std::string(5000, 'z')});
  const std::string apk = dir / "lying.apk";
  gh::test::writeZip(apk, entries);
  // The archive is written correctly first and patched afterwards, so only the claimed value is
  // false. Each entry really holds 5000 bytes, which makes a claim of 4000 too small and one of
  // 6000 too large.
  for (const Case& c : cases) gh::test::patchZipEntry(apk, c.entry, c.field, c.value);
  Engine engine;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    auto request = UrlRequest::Get("jar:file://" + apk + "!/" + c.entry);
    ASSERT_TRUE(stepUntilDone(engine, *request));
    EXPECT_NE(request->error().find("Cannot read entry " + std::string(c.entry) + " of " + apk + ": "),
              std::string::npos) << request->error();
    EXPECT_NE(request->error().find(c.says), std::string::npos) << request->error();
    EXPECT_TRUE(request->bytes().empty());
  }
}

}  // namespace
