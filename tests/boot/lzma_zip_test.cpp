// The zip extraction tasks LZMA.unzip and LZMA.unzipFile on a headless
// engine, and the synchronous LZMA.SaveZip.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "boot/LZMA.h"
#include "platform/Log.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "support/ZipFixture.h"

namespace {

namespace fs = std::filesystem;
using gh::test::readFile;
using gh::test::TempDir;
using gh::test::writeFile;
using gh::test::writeZip;
using gh::test::ZipEntry;

// The three ways to unpack. Many tests loop over them, so that the tasks and the synchronous call
// keep to the same rules, with the exceptions spelled out where they differ.
enum class Op { Unzip, UnzipFile, SaveZip };
const char* opName(Op op) { return op == Op::Unzip ? "unzip" : op == Op::UnzipFile ? "unzipFile" : "SaveZip"; }

// One call of the progress callback, with the engine's frame number added so that tests can see
// where the task waited.
struct Report {
  std::string name;
  int32_t current;
  int32_t total;
  int64_t frame;
};

// What the completion callback was given. SaveZip has only its return value, so `run` leaves the
// error empty for it.
struct Outcome {
  bool result;
  std::string error;
};

// Records how many files the destination holds at every frame's late tick,
// after the frame ticks and condition waits, before end-of-frame resumptions.
class FileCounter : public gh::engine::Component {
 public:
  explicit FileCounter(fs::path dir) : dir_(std::move(dir)) {}
  // A late tick falls between two resumptions of the task, so each count shows what had been
  // written by the wait before it.
  void LateUpdate() override {
    size_t n = 0;
    // Both calls take the error code, as the folder does not exist until the task makes it.
    std::error_code ec;
    if (fs::is_directory(dir_, ec))
      for (const auto& e : fs::recursive_directory_iterator(dir_, ec))
        if (e.is_regular_file()) ++n;
    counts.push_back(n);
  }
  std::vector<size_t> counts;

 private:
  fs::path dir_;
};

// Holds a headless engine, an object to own the coroutines and a record of what the callbacks were
// told. A test packs an archive with `zipAt`, drives one operation through `run`, and then
// compares `outcome`, `reports` and the files on disk.
class LzmaZipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gh::Log::setSink(nullptr);
    owner = engine.createObject("Boot").AddComponent<gh::engine::Component>();
  }
  void TearDown() override { gh::Log::resetSink(); }

  // Empty in most tests; only the test of the entry held back sets it.
  std::string writeLast;  // handed to the tasks
  // Returns the full path, and replaces an archive of the same name from an earlier round.
  std::string zipAt(const std::string& file, const std::vector<ZipEntry>& entries, const std::string& password = "") {
    writeZip(dir / file, entries, password);
    return dir / file;
  }

  // Builds the coroutine without driving it; the caller has to start it on a component. The
  // callbacks hold `this` and fill the fixture's fields while the engine steps.
  gh::engine::Task task(Op op, const std::string& zip, const std::string& saveDir, const std::string& password = "") {
    // The completion must come on the thread that runs the test, and once only; a second call is
    // caught because `outcome` is still set.
    LZMA::Completion done = [this](bool result, std::string error) {
      EXPECT_EQ(std::this_thread::get_id(), mainThread);
      EXPECT_FALSE(outcome) << "completion called twice";
      outcome = Outcome{result, std::move(error)};
    };
    LZMA::Progress progress = [this](std::string name, int32_t current, int32_t total) {
      reports.push_back({std::move(name), current, total, engine.frameCount()});
    };
    return op == Op::Unzip ? LZMA::unzip("file://" + zip, saveDir, password, done, progress, writeLast)
                           : LZMA::unzipFile(zip, saveDir, password, done, progress, writeLast);
  }

  // Runs the operation to its end; the tasks for at most ten seconds of
  // wall time, frame by frame.
  Outcome run(Op op, const std::string& zip, const std::string& saveDir, const std::string& password = "") {
    // Leftovers from an earlier round would end the loop at once or be counted as this round's
    // reports.
    outcome.reset();
    reports.clear();
    // SaveZip works on bytes in memory and is finished when it returns: no frames are stepped, and
    // `outcome` and `reports` stay empty.
    if (op == Op::SaveZip) {
      auto bytes = gh::makeByteArray(gh::test::readBytes(zip));
      const bool ok = LZMA::SaveZip(saveDir, bytes, password);
      return {ok, ""};
    }
    owner->StartCoroutine(task(op, zip, saveDir, password));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!outcome && std::chrono::steady_clock::now() < deadline) {
      engine.step(0.016);
      // Each step moves the engine's time by 16 ms regardless of the clock, so the short sleep
      // keeps the loop from racing through frames while the deadline counts real time.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_TRUE(outcome) << opName(op) << " never completed";
    // A task that never completes fails the check above and comes back as a failed outcome, so
    // that the calling test can go on without reading an empty optional.
    return outcome.value_or(Outcome{false, "no completion"});
  }

  // Nothing in the scratch folder but the archives and `out`.
  void expectNothingOutsideOut() {
    // Looks at the direct children only, which is enough for an entry that climbs one level out of
    // `out`.
    for (const auto& e : fs::directory_iterator(dir.path())) {
      const std::string name = e.path().filename().string();
      EXPECT_TRUE(name == "out" || name.ends_with(".zip")) << "written outside saveDir: " << e.path();
    }
  }

  // Declared before the engine, and so destroyed after it: the folder is still there while the
  // engine and its tasks are torn down.
  TempDir dir;
  // Taken when the fixture is built, on the thread that also steps the engine.
  const std::thread::id mainThread = std::this_thread::get_id();
  gh::engine::Engine engine;
  std::shared_ptr<gh::engine::Component> owner;
  std::optional<Outcome> outcome;
  std::vector<Report> reports;
};

// Three digits keep the names equal in length: f001 to f120 for n = 120.
std::vector<ZipEntry> numberedFiles(int n) {
  std::vector<ZipEntry> entries;
  for (int i = 1; i <= n; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "src/f%03d.lua", i);
    entries.push_back({name, "return " + std::to_string(i)});
  }
  return entries;
}

// `unzip` pauses a frame before entry 1 and then before every fiftieth after it, and reports only
// the entry that follows a pause. 120 files thus give three reports, not 120.
TEST_F(LzmaZipTest, UnzipWaitsBeforeEntries1_51_101AndReportsThem) {
  const std::string zip = zipAt("lua.zip", numberedFiles(120));
  auto counter = engine.createObject("Probe").AddComponent<FileCounter>(dir.path() / "out");
  gh::LogCapture log;
  const Outcome o = run(Op::Unzip, zip, dir / "out");
  EXPECT_TRUE(o.result);
  EXPECT_EQ(o.error, "");
  EXPECT_TRUE(log.contains(gh::LogType::Log, "zip totalNum:120"));
  EXPECT_TRUE(log.contains(gh::LogType::Log, dir / "out"));

  ASSERT_EQ(reports.size(), 3u);
  const char* names[] = {"src/f001.lua", "src/f051.lua", "src/f101.lua"};
  const int32_t currents[] = {1, 51, 101};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(reports[i].name, names[i]);
    EXPECT_EQ(reports[i].current, currents[i]);
    EXPECT_EQ(reports[i].total, 120);
    // One wait lies between neighbouring reports, so their frames are consecutive.
    EXPECT_EQ(reports[i].frame, reports[0].frame + i);
  }
  // The late ticks see no file in the frame the archive arrived (a wait
  // before entry 1), then 50 and 100: the waits before 51 and 101.
  const auto& c = counter->counts;
  // Guards the range below, which steps back three from the end.
  ASSERT_GE(c.size(), 3u);
  // Only the tail is compared, since frames spent waiting for the archive add zeros in front. The
  // last 20 files never show in a count: they are written after the final late tick, and the run
  // ends in that same step.
  EXPECT_EQ(std::vector<size_t>(c.end() - 3, c.end()), (std::vector<size_t>{0, 50, 100}));
  EXPECT_EQ(readFile(dir.path() / "out/src/f120.lua"), "return 120");
}

// This task reports each file, and its pauses show only in the frame numbers.
TEST_F(LzmaZipTest, UnzipFileReportsEveryFileAndWaitsEvery25) {
  const std::string zip = zipAt("lua.zip", numberedFiles(120));
  const Outcome o = run(Op::UnzipFile, zip, dir / "out");
  EXPECT_TRUE(o.result);
  ASSERT_EQ(reports.size(), 120u);
  for (int i = 0; i < 120; ++i) {
    EXPECT_EQ(reports[i].current, i + 1);
    EXPECT_EQ(reports[i].total, 120);
    // Integer division gives the number of waits so far: entries 1 to 25 share the first frame,
    // entry 26 has i = 25 and lies one frame later, and entry 120 has 119 / 25 = 4.
    EXPECT_EQ(reports[i].frame, reports[0].frame + i / 25) << "entry " << i + 1;
  }
  EXPECT_EQ(reports.back().name, "src/f120.lua");
}

// The archive mixes directory entries, a backslash as separator, a file that replaces a longer
// one, and "c/./../b.lua", which climbs but stays inside and must land as b.lua.
TEST_F(LzmaZipTest, DirectoriesBackslashesAndReplacedFiles) {
  for (Op op : {Op::Unzip, Op::UnzipFile, Op::SaveZip}) {
    SCOPED_TRACE(opName(op));
    const fs::path out = dir.path() / "out";
    // Each operation starts from an empty destination, or the files of the one before would
    // satisfy the checks.
    fs::remove_all(out);
    writeFile(out / "old.lua", "a much longer former content of this file");
    const std::string zip = zipAt("mixed.zip", {{"a", "", true},
                                                {"a/x.lua", "x"},
                                                {"only", "", true},
                                                {"sub\\y.lua", "y"},
                                                {"old.lua", "new"},
                                                {"c/./../b.lua", "b"}});
    EXPECT_TRUE(run(op, zip, out.string()).result);
    EXPECT_EQ(readFile(out / "a/x.lua"), "x");
    EXPECT_EQ(readFile(out / "sub/y.lua"), "y");
    EXPECT_EQ(readFile(out / "old.lua"), "new");
    EXPECT_EQ(readFile(out / "b.lua"), "b");
    // unzip leaves directory entries to the files below them.
    EXPECT_EQ(fs::is_directory(out / "only"), op != Op::Unzip);
    // unzip reports only files right after a wait; its first wait came
    // before the directory entry a/.
    if (op != Op::SaveZip) {
      // Of six entries two are directories, which leaves four files for `unzipFile` to report.
      // `unzip` would pause again only before entry 51, so it has nothing to report here.
      EXPECT_EQ(reports.size(), op == Op::Unzip ? 0u : 4u);
    }
  }
}

// The refusal ends the extraction at the offending entry: what came before it stays on disk, and
// what comes after is not written. A caller that sees a failure must therefore expect a partly
// filled folder.
TEST_F(LzmaZipTest, EntriesClimbingOutOfSaveDirAreRefused) {
  // Relative climbs, absolute paths and a climb hidden behind a folder, each with both kinds of
  // slash. "a/../../x" goes down one level and up two, so it ends beside `out`.
  const char* hostile[] = {"../x", "/tmp/gh-abs-x", "a/../../x", "..\\x", "sub\\..\\..\\x", "\\tmp\\gh-abs-y"};
  for (Op op : {Op::Unzip, Op::UnzipFile, Op::SaveZip}) {
    for (const char* name : hostile) {
      SCOPED_TRACE(std::string(opName(op)) + " " + name);
      fs::remove_all(dir.path() / "out");
      gh::LogCapture log;
      const std::string zip = zipAt("hostile.zip", {{"first.lua", "1"}, {name, "evil"}, {"later.lua", "2"}});
      // SaveZip has no error text to return, so for it the log is the only place where the reason
      // appears.
      const Outcome o = run(op, zip, dir / "out");
      EXPECT_FALSE(o.result);
      if (op != Op::SaveZip) {
        EXPECT_NE(o.error.find("refusing zip entry"), std::string::npos) << o.error;
      }
      EXPECT_TRUE(log.contains(gh::LogType::Error, "refusing zip entry"));
      EXPECT_TRUE(fs::exists(dir.path() / "out/first.lua"));
      EXPECT_FALSE(fs::exists(dir.path() / "out/later.lua"));
      EXPECT_FALSE(fs::exists("/tmp/gh-abs-x"));
      EXPECT_FALSE(fs::exists("/tmp/gh-abs-y"));
      expectNothingOutsideOut();
    }
  }
}

// An empty password means none, which fails on a locked archive, while a password given for an
// unlocked one changes nothing.
TEST_F(LzmaZipTest, PasswordsAreHandedOnOnlyWhenGiven) {
  const std::string plain = zipAt("plain.zip", {{"p.lua", "plain"}});
  const std::string locked = zipAt("locked.zip", {{"s.lua", "secret"}}, "pw");
  struct Case {
    // A reference is enough, as `plain` and `locked` outlive the table.
    const std::string& zip;
    const char* password;
    bool ok;
  } cases[] = {{plain, "harmless", true}, {locked, "pw", true}, {locked, "", false}, {locked, "wrong", false}};
  for (Op op : {Op::Unzip, Op::UnzipFile, Op::SaveZip}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(opName(op)) + " " + c.zip + " '" + c.password + "'");
      fs::remove_all(dir.path() / "out");
      const Outcome o = run(op, c.zip, dir / "out", c.password);
      EXPECT_EQ(o.result, c.ok);
      if (op != Op::SaveZip) {
        EXPECT_EQ(o.error.empty(), c.ok) << o.error;
      }
    }
  }
}

// The named entry works as a mark of completion: if it is there, everything else in the archive
// was written before it.
TEST_F(LzmaZipTest, TheEntryToWriteLastWaitsForAllOthers) {
  writeLast = "cfg";
  for (Op op : {Op::Unzip, Op::UnzipFile}) {
    SCOPED_TRACE(opName(op));
    fs::remove_all(dir.path() / "out");
    // Stored first, but written only once the rest succeeded.
    const Outcome failed =
        run(op, zipAt("bad.zip", {{"cfg", "v2"}, {"a.lua", "return 1"}, {"../escape", "x"}}), dir / "out");
    // The climbing third entry makes the run fail after a.lua was written, and the held entry must
    // then be missing even though it stood first in the archive.
    EXPECT_FALSE(failed.result);
    EXPECT_TRUE(fs::exists(dir.path() / "out/a.lua"));
    EXPECT_FALSE(fs::exists(dir.path() / "out/cfg"));

    // The destination is not cleared in between, so this run also replaces the a.lua of the failed
    // one. The entry is stored as "./cfg" and still has to be matched with "cfg", which means the
    // names are compared after being normalised.
    const Outcome done = run(op, zipAt("good.zip", {{"./cfg", "v2"}, {"a.lua", "return 2"}}), dir / "out");
    EXPECT_TRUE(done.result) << done.error;
    EXPECT_EQ(readFile(dir.path() / "out/cfg"), "v2");
    // Its progress report comes last, counting it as the second file.
    ASSERT_FALSE(reports.empty());
    // The report carries the name as the archive spells it, not the normalised one.
    EXPECT_EQ(reports.back().name, "./cfg");
    EXPECT_EQ(reports.back().current, 2);
  }
}

// An archive with no entries is a success, and so is a file of zero bytes where the operation gets
// to see its content.
TEST_F(LzmaZipTest, EmptyArchivesCompleteWithNothingWritten) {
  // The end-of-central-directory record alone: an archive without entries.
  writeFile(dir.path() / "empty.zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
  writeFile(dir.path() / "zero.zip", "");
  for (Op op : {Op::Unzip, Op::UnzipFile, Op::SaveZip}) {
    for (const char* file : {"empty.zip", "zero.zip"}) {
      if (op == Op::UnzipFile && std::string(file) == "zero.zip") continue;  // no archive file at all
      SCOPED_TRACE(std::string(opName(op)) + " " + file);
      fs::remove_all(dir.path() / "out");
      gh::LogCapture log;
      const Outcome o = run(op, dir / file, dir / "out");
      EXPECT_TRUE(o.result);
      EXPECT_EQ(o.error, "");
      if (op != Op::SaveZip) {
        EXPECT_TRUE(log.contains("zip totalNum:0"));
      }
      // `is_empty` throws on a missing path, so this also requires that the destination was made
      // with nothing to put in it.
      EXPECT_TRUE(fs::is_empty(dir.path() / "out"));
    }
  }
  // An archive the request could not read fails the unpack with its error.
  const Outcome missing = run(Op::Unzip, dir / "missing.zip", dir / "out");
  EXPECT_FALSE(missing.result);
  EXPECT_NE(missing.error.find("missing.zip"), std::string::npos) << missing.error;
}

// The damage is placed so that it is met either on opening the archive or only at the second
// entry. The first kind leaves nothing behind, the second leaves one.lua complete; both must end
// in one completion with an error instead of a hanging task.
TEST_F(LzmaZipTest, DamagedArchivesEndInACompletionWithTheError) {
  // Incompressible content, so that the entry data is long enough to damage.
  std::string content(3000, '\0');
  // Takes eight bits, from bit 13 up, of i times a large odd constant. That scatters the bytes yet
  // gives the same content on each run, so one.lua can be compared with it later.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 2654435761u) >> 13);
  const std::string good = zipAt("good.zip", {{"one.lua", content}, {"two.lua", content}});
  const auto bytes = gh::test::readBytes(good);
  // The second entry's local header follows the first entry's data.
  const std::string text(bytes.begin(), bytes.end());
  // The search starts at 4 to step over the signature that opens the first entry at 0. In the
  // second header 30 fixed bytes and the 7 of "two.lua" come before the data, and the two name
  // length bytes sit at offset 26.
  const size_t second = text.find("PK\x03\x04", 4);
  ASSERT_NE(second, std::string::npos);
  struct Case {
    const char* name;
    // Works on a copy and returns it, so each round damages the intact archive afresh. Cutting 30
    // bytes off the end takes away the closing record, which is at least 22 bytes long and is
    // needed to open the archive.
    std::function<std::string(std::string)> damage;
    // True where the archive still opens and its first entry is whole, so that the fault is
    // reached only after one.lua was written.
    bool firstWritten;
  } cases[] = {
      {"not a zip", [](std::string) { return std::string("this is no archive at all"); }, false},
      {"bad entry data", [&](std::string s) { for (size_t i = second + 45; i < second + 60; ++i) s[i] ^= 0x5a; return s; }, true},
      // The local header's name length puts the entry data past the end.
      {"bad local header", [&](std::string s) { s[second + 26] = s[second + 27] = '\xff'; return s; }, true},
      {"truncated", [](std::string s) { return s.substr(0, s.size() - 30); }, false},
  };
  for (Op op : {Op::Unzip, Op::UnzipFile, Op::SaveZip}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(opName(op)) + " " + c.name);
      fs::remove_all(dir.path() / "out");
      writeFile(dir.path() / "bad.zip", c.damage(text));
      gh::LogCapture log;
      const Outcome o = run(op, dir / "bad.zip", dir / "out");
      EXPECT_FALSE(o.result);
      if (op != Op::SaveZip) {
        EXPECT_FALSE(o.error.empty());
        // Read from its URL or from its file, the archive is named.
        if (!c.firstWritten) {
          EXPECT_NE(o.error.find("bad.zip"), std::string::npos) << o.error;
        }
      }
      EXPECT_TRUE(log.contains(gh::LogType::Error, "zip"));
      EXPECT_EQ(fs::exists(dir.path() / "out/one.lua"), c.firstWritten);
      if (c.firstWritten) {
        // Existence is not enough: the file written before the failure must be complete.
        EXPECT_EQ(readFile(dir.path() / "out/one.lua"), content);
      }
    }
  }
}

// A destination below a plain file cannot be created, and an empty one is refused with its own
// message.
TEST_F(LzmaZipTest, UnwritableDestinationsAndMissingBytesFail) {
  writeFile(dir.path() / "file", "a plain file where a directory should be");
  const std::string zip = zipAt("a.zip", {{"x.lua", "x"}});
  for (Op op : {Op::Unzip, Op::UnzipFile, Op::SaveZip}) {
    SCOPED_TRACE(opName(op));
    EXPECT_FALSE(run(op, zip, dir / "file/out").result);
    EXPECT_FALSE(run(op, zip, "").result);
    if (op != Op::SaveZip) {
      // Reads the field rather than the returned value, so it concerns the run just above, with
      // the empty destination. `run` clears it and SaveZip does not fill it, hence the condition.
      EXPECT_NE(outcome->error.find("no destination directory"), std::string::npos);
    }
  }
  // Null in place of the archive's bytes gives false, not a crash or an exception.
  EXPECT_FALSE(LZMA::SaveZip(dir / "out", nullptr, ""));
}

// Destroying the component that owns the coroutine ends the task where it stands: its callbacks
// are not called again, and the rest of the archive stays unpacked.
TEST_F(LzmaZipTest, TaskOfATornDownOwnerCallsNoCompletion) {
  const std::string zip = zipAt("lua.zip", numberedFiles(120));
  for (Op op : {Op::Unzip, Op::UnzipFile}) {
    SCOPED_TRACE(opName(op));
    // `run` is not used here, so an outcome has to be cleared by hand.
    outcome.reset();
    auto victim = engine.createObject("Victim").AddComponent<gh::engine::Component>();
    victim->StartCoroutine(task(op, zip, dir / "victim"));
    // One step starts the task but cannot finish it, as 120 files take several waits in either
    // operation.
    engine.step(0.016);
    engine.destroyImmediate(*victim);
    // Gives a task that had survived its owner enough frames to write the last file and complete,
    // which the two checks below would catch.
    for (int i = 0; i < 10; ++i) engine.step(0.016);
    EXPECT_FALSE(outcome);
    EXPECT_FALSE(fs::exists(dir.path() / "victim/src/f120.lua"));
  }
}

}  // namespace
