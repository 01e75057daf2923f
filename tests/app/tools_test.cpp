// The lzma and unzip tools run as a user runs them: a refused or failed call
// exits 1 with one line that names the user's own paths, and writes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/ChildProcess.h"
#include "support/ZipFixture.h"

namespace {

namespace fs = std::filesystem;
using gh::test::runGamehost;
using gh::test::TempDir;

// One payload serves every case: its length is what `lzma test` must print, and its bytes are what
// decompress and unzip must give back.
const std::string kText = "print('a script the game ships compressed')\n";

// Runs gamehost with each "@name" argument standing for that file in `dir`.
gh::test::ChildResult runIn(const TempDir& dir, std::vector<std::string> args, const std::string& stdoutFile = {}) {
  // `args` is a copy, so the rewriting leaves the callers' case tables as they were. In a folder
  // /tmp/t, "@file.lzma" becomes "/tmp/t/file.lzma"; arguments without the "@" pass through
  // untouched.
  for (std::string& a : args)
    if (a.rfind("@", 0) == 0) a = dir / a.substr(1);
  return runGamehost(args, {}, {}, std::chrono::seconds(60), SIGKILL, stdoutFile);
}

// Each test gets a fresh folder with the same inputs: a plain script, two files that are no LZMA
// stream, the script packed in both profiles, a real zip, and a directory named like a zip.
class ToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gh::test::writeFile(dir_ / "plain.lua", kText);
    gh::test::writeFile(dir_ / "garbage", "\x01\x02not lzma at all\x7f");
    gh::test::writeFile(dir_ / "empty", "");
    // A fatal failure in SetUp keeps the test body from running, so no test works on a packed file
    // that was never made.
    ASSERT_EQ(runIn(dir_, {"lzma", "compress", "@plain.lua", "@file.lzma"}).exitCode, 0);
    ASSERT_EQ(runIn(dir_, {"lzma", "compress", "--memory", "@plain.lua", "@memory.lzma"}).exitCode, 0);
    gh::test::writeZip(dir_ / "good.zip", {{"src/Lua/Main.lua", kText}});
    fs::create_directory(dir_ / "folder.zip");
  }

  TempDir dir_;
};

// The two inputs differ only in whether SetUp passed `--memory`, so the profile names printed here
// must come from the files themselves.
TEST_F(ToolsTest, LzmaProfilesRoundTripAndTestNamesThem) {
  EXPECT_EQ(runIn(dir_, {"lzma", "test", "@file.lzma"}).output,
            "file profile, size " + std::to_string(kText.size()) + "\n");
  EXPECT_EQ(runIn(dir_, {"lzma", "test", "@memory.lzma"}).output,
            "memory profile, size " + std::to_string(kText.size()) + "\n");
  // decompress reads the profile from the header, with no flag to say it.
  for (const char* in : {"@file.lzma", "@memory.lzma"}) {
    SCOPED_TRACE(in);
    // Without this, the second profile could pass on the file the first one left behind.
    fs::remove(dir_ / "out.lua");
    const auto run = runIn(dir_, {"lzma", "decompress", in, "@out.lua"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(gh::test::readFile(dir_ / "out.lua"), kText);
  }
}

// Each case holds the arguments and the whole text the tool may print. The messages must carry the
// full path, which is why the folder's name is joined into the expected lines.
TEST_F(ToolsTest, RefusedAndFailedCallsExitWithOneLine) {
  const std::string d = dir_.path().string();
  const struct {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"lzma", "compress", "@file.lzma", "@out"}, "gamehost: " + d + "/file.lzma is already compressed (file profile)"},
      {{"lzma", "compress", "--memory", "@memory.lzma", "@out"},
       "gamehost: " + d + "/memory.lzma is already compressed (memory profile)"},
      {{"lzma", "compress", "--memory", "@file.lzma", "@out"},
       "gamehost: " + d + "/file.lzma is already compressed (file profile)"},
      {{"lzma", "decompress", "@garbage", "@out"}, "gamehost: " + d + "/garbage is not an LZMA file of either profile"},
      {{"lzma", "decompress", "@empty", "@out"}, "gamehost: " + d + "/empty is not an LZMA file of either profile"},
      {{"lzma", "decompress", "@file.lzma", "@missing/out"},
       "gamehost: LZMA: cannot create " + d + "/missing/out: No such file or directory"},
      {{"lzma", "compress", "@plain.lua", "@missing/out"},
       "gamehost: LZMA: cannot create " + d + "/missing/out: No such file or directory"},
      {{"lzma", "decompress", "@nothing", "@out"}, "gamehost: cannot read " + d + "/nothing: no such file"},
      {{"unzip", "@garbage", "@out"}, "gamehost unzip: cannot open zip archive " + d + "/garbage: Not a zip archive"},
      {{"unzip", "@nothing.zip", "@out"}, "gamehost unzip: cannot open zip archive " + d + "/nothing.zip: No such file"},
      {{"unzip", "@folder.zip", "@out"}, "gamehost unzip: " + d + "/folder.zip is a directory, not a zip archive"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // An earlier unzip case may have left `out` as a directory, so a plain remove of a file would
    // not be enough in general.
    fs::remove_all(dir_ / "out");
    const auto run = runIn(dir_, c.args);
    EXPECT_EQ(run.exitCode, 1);
    // Compared whole rather than searched, so a second line or a stray progress message fails the
    // case too.
    EXPECT_EQ(run.output, c.line + "\n");
    // The unpack task makes its destination before it opens the archive.
    EXPECT_TRUE(!fs::exists(dir_ / "out") || fs::is_empty(dir_ / "out"));
  }
}

// Two exit codes are told apart: 2 for a command that is not known, 1 for a known one whose output
// could not be written.
TEST_F(ToolsTest, AnUnknownCommandOrUnwrittenOutputIsAnError) {
  const std::string kUnwritten = "gamehost: cannot write to standard output";
  const struct {
    std::vector<std::string> args;
    // Empty for the cases that leave standard output alone. Linux's /dev/full accepts the open but
    // fails writes with "no space left", which stands in for a full disk.
    const char* stdoutFile;
    int exitCode;
    std::string line;
  } cases[] = {
      {{"bogus"}, "", 2, "gamehost: unknown command 'bogus' (the commands: api, bundle, echo-server, lzma, run, unzip; "
                         "see gamehost --help)"},
      {{"lzma", "pack", "@plain.lua"}, "", 2,
       "gamehost: unknown command 'lzma pack' (the commands: compress, decompress, test; see gamehost lzma --help)"},
      {{"api"}, "/dev/full", 1, kUnwritten},
      {{"api", "--json"}, "/dev/full", 1, kUnwritten},
      {{"lzma", "test", "@file.lzma"}, "/dev/full", 1, kUnwritten},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto run = runIn(dir_, c.args, c.stdoutFile);
    EXPECT_EQ(run.exitCode, c.exitCode);
    // With standard output sent to /dev/full, the message can only get into `output` by another
    // way, so the tool must not report the failure on the stream that failed.
    EXPECT_EQ(run.output, c.line + "\n");
  }
}

TEST_F(ToolsTest, UnzipPrintsProgressAndASummaryOnly) {
  const auto run = runIn(dir_, {"unzip", "@good.zip", "@out"});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  // `rfind(text, 0) == 0` tests for a prefix. What follows " in " is left unchecked here. `/`
  // binds tighter than `+`, so the path is built before the strings are joined.
  EXPECT_EQ(run.output.rfind("[1/1] src/Lua/Main.lua\nunpacked 1 files into " + dir_ / "out" + " in ", 0), 0u)
      << run.output;
  EXPECT_EQ(gh::test::readFile(dir_ / "out/src/Lua/Main.lua"), kText);
}

}  // namespace
