// AndroidZip.unzip: requests handed to the package reader thread and their
// results delivered by the component's frame tick on the main thread.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "package/AndroidZip.h"
#include "package/PackageReader.h"
#include "platform/Log.h"
#include "platform/android/Android.h"
#include "platform/engine/Engine.h"
#include "support/ZipFixture.h"

namespace {

using gh::test::TempDir;
namespace fs = std::filesystem;

// What one completion callback was given, with the thread it ran on and the shared state as it
// read from inside the callback.
struct Result {
  std::string path;
  std::string error;
  std::shared_ptr<MemoryRegionStream> data;
  std::thread::id thread;
  int32_t stateDuringCallback = -1;
};

// The gate of the test reader library (gated_reader.cpp), which the fixture
// reads the package through: while it is held, the package reader thread
// waits inside its request.
class ReaderGate {
 public:
  // Loading a library that is already loaded yields the same instance, so the flag set through
  // this handle is the one loadAsset waits on. The handle is never closed, which keeps hold_ and
  // release_ valid for the object's lifetime.
  ReaderGate() : handle_(dlopen(GH_GATED_READER, RTLD_NOW | RTLD_LOCAL)) {
    if (!handle_) throw std::runtime_error(std::string("cannot load the gated reader: ") + dlerror());
    hold_ = function("gh_gate_hold");
    release_ = function("gh_gate_release");
  }
  void hold() const { hold_(); }
  void release() const { release_(); }

 private:
  using Call = void (*)();
  Call function(const char* name) const {
    auto address = reinterpret_cast<Call>(dlsym(handle_, name));
    if (!address) throw std::runtime_error(std::string("the gated reader has no ") + name);
    return address;
  }
  void* handle_;
  Call hold_ = nullptr;
  Call release_ = nullptr;
};

// Copies the whole stream, rewinding first so that an earlier read does not shorten the result.
// Bytes that Read does not fill stay zero and show up in the comparison.
std::string text(MemoryRegionStream& s) {
  std::string out(static_cast<size_t>(s.Length()), '\0');
  s.setPosition(0);
  s.Read(reinterpret_cast<uint8_t*>(out.data()), 0, static_cast<int32_t>(out.size()));
  return out;
}

class AndroidZipThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    big.resize(3 << 20);
    // The pattern repeats every 241 bytes, a prime, so a block put down at a wrong power-of-two
    // offset does not match by chance. For example, i = 19 gives 247 % 241 = 6.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 13 % 241);
    gh::test::writeZip(dir / "game.apk", {{"assets/cfg", "1.0.7"},
                                          {"assets/empty", ""},
                                          {"assets/big.bin", big},
                                          {"assets/lying", std::string(5000, 'l')},
                                          {"assets/bad-crc", std::string(5000, 'c')}});
    // The entry still holds 5000 bytes but now claims 2147483632, which is 15 below the largest
    // int32_t: a positive length that the data cannot back.
    gh::test::patchZipEntry(dir / "game.apk", "assets/lying", gh::test::ZipField::Size, 0x7ffffff0);
    // Only the recorded checksum changes, so the size is still right and the damage can be noticed
    // only by checking the data.
    gh::test::patchZipEntry(dir / "game.apk", "assets/bad-crc", gh::test::ZipField::Crc, 0x12345678);
    activity = std::make_unique<gh::android::Activity>(dir / "game.apk");
    gh::android::Activity::setCurrent(activity.get());
    // The same library that the gate opened, so holding the gate stops the loads made by the code
    // under test.
    gh::PackageReader::setLibraryName(GH_GATED_READER);
    AndroidZip::init(false);
    zip = engine.createObject("AndroidZip").AddComponent<AndroidZip>();
  }
  void TearDown() override {
    // A test that leaves early on a failed ASSERT may still hold the gate. Releasing it first lets
    // a waiting request run on before the shared state is reset, and keeps the next test from
    // starting with the gate held.
    gate.release();
    AndroidZip::statics().reset();
    gh::PackageReader::reset();
    gh::android::Activity::setCurrent(nullptr);
  }

  // The callback keeps a reference to the slot, so the slot must live until the result is
  // delivered or dropped.
  AndroidZip::Complete recordInto(std::optional<Result>& slot) {
    return [&slot](std::string path, std::string error, std::shared_ptr<MemoryRegionStream> data) {
      slot = Result{std::move(path), std::move(error), std::move(data), std::this_thread::get_id(),
                    AndroidZip::statics().state.load()};
    };
  }

  // Runs frames until `done` holds, for at most ten seconds of wall time.
  bool stepUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The condition is tested before the clock and before the first frame: a condition that
    // already holds runs no frame, and one met by the last frame still counts.
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      engine.step(0.016);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  // Waits for the reader thread to publish `state`, for at most ten seconds,
  // without frame ticks: a tick would deliver a finished result and move the
  // state on to STATE_NONE before it is seen.
  static bool waitForState(int32_t state) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polling sees only a state that lasts, so this suits states that stay put until a frame tick
    // moves them on.
    while (AndroidZip::statics().state.load() != state) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  // Members go in reverse order: the zip reference first, then the engine with its teardown calls,
  // then the activity, the directory and last the gate. TearDown has already cleared the current
  // activity by then.
  ReaderGate gate;
  TempDir dir;
  std::string big;
  std::unique_ptr<gh::android::Activity> activity;
  gh::engine::Engine engine;
  std::shared_ptr<AndroidZip> zip;
};

TEST_F(AndroidZipThreadTest, ReadIsDeliveredOnTheMainThreadWithTheStateBackAtNone) {
  std::optional<Result> first, second;
  gate.hold();
  zip->unzip("cfg", false, "", [&](std::string path, std::string error, std::shared_ptr<MemoryRegionStream> data) {
    // Passes copies on, since path, error and data are named parameters here and are not moved.
    recordInto(first)(path, error, data);
    // The state is idle again, so the callback may issue the next request.
    zip->unzip("big.bin", false, "", recordInto(second));
  });
  // Certain only because the gate is held: the reader thread is kept inside loadAsset and cannot
  // publish a finished state.
  EXPECT_EQ(AndroidZip::statics().state.load(), AndroidZip::STATE_READ_BUFF);
  EXPECT_FALSE(first);
  gate.release();
  ASSERT_TRUE(stepUntil([&] { return second.has_value(); }));

  EXPECT_EQ(first->path, "cfg");
  EXPECT_EQ(first->error, "");
  EXPECT_EQ(first->thread, std::this_thread::get_id());
  EXPECT_EQ(first->stateDuringCallback, AndroidZip::STATE_NONE);
  ASSERT_TRUE(first->data);
  EXPECT_FALSE(first->data->CanWrite());
  // The second request freed the block under the first result.
  EXPECT_FALSE(first->data->isOpen());

  EXPECT_EQ(second->path, "big.bin");
  ASSERT_TRUE(second->data);
  // The stream looks straight into the shared buffer instead of owning a copy, which is why a
  // later request closes an earlier result.
  EXPECT_EQ(second->data->base(), AndroidZip::statics().ayncBuffer.bytes);
  EXPECT_EQ(text(*second->data), big);
  EXPECT_EQ(AndroidZip::statics().ayncResultData, nullptr);
}

TEST_F(AndroidZipThreadTest, SaveWritesTheEntryCreatingDirectoriesAndReplacingOldFiles) {
  // Covers a target whose directories do not exist, an entry of zero bytes, and a target that
  // already has longer content. Without truncation the last would read "1.0.7h longer former
  // content".
  struct Case {
    const char* entry;
    std::string target;
    std::string expected;
  } cases[] = {{"cfg", dir / "new/sub/cfg.txt", "1.0.7"},
               {"empty", dir / "empty.txt", ""},
               {"cfg", dir / "longer.txt", "1.0.7"}};
  gh::test::writeFile(dir / "longer.txt", "a much longer former content");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    std::optional<Result> result;
    gate.hold();
    zip->unzip(c.entry, true, c.target, recordInto(result));
    EXPECT_EQ(AndroidZip::statics().state.load(), AndroidZip::STATE_UNZIP);
    gate.release();
    ASSERT_TRUE(stepUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->path, c.entry);
    EXPECT_EQ(result->error, "");
    // A save reports success by an empty error alone; there is no stream to read.
    EXPECT_EQ(result->data, nullptr);
    ASSERT_TRUE(fs::is_regular_file(c.target));
    EXPECT_EQ(gh::test::readFile(c.target), c.expected);
  }
}

// All requests go through one component and one reader thread, so each case also shows that the
// failure before it left the state idle and the thread running.
TEST_F(AndroidZipThreadTest, FailuresEndInErrorAndTheThreadGoesOn) {
  gh::test::writeFile(dir / "plain-file", "x");
  gh::LogCapture log;
  struct Case {
    const char* entry;
    bool save;
    std::string target;
    const char* logged;
  } cases[] = {{"missing", false, "", "no entry assets/missing"},
               {"missing", true, dir / "out.txt", "no entry assets/missing"},
               // The directory part is a regular file: nothing can be created.
               {"cfg", true, dir / "plain-file/cfg", "cannot create directory"},
               {"lying", false, "", "assets/lying of the package: it claims more bytes"},
               {"bad-crc", true, dir / "bad-crc", "assets/bad-crc of the package: its data is damaged"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    std::optional<Result> result;
    zip->unzip(c.entry, c.save, c.target, recordInto(result));
    ASSERT_TRUE(stepUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->path, c.entry);
    EXPECT_EQ(result->error, "error");
    EXPECT_EQ(result->data, nullptr);
    EXPECT_TRUE(log.contains(gh::LogType::Warning, c.logged));
  }
  // A failed save leaves nothing at its target, even when the entry exists and only its checksum
  // is wrong.
  EXPECT_FALSE(fs::exists(dir / "out.txt"));
  EXPECT_FALSE(fs::exists(dir / "bad-crc"));

  // A reader library that cannot be found is an error of the request too.
  gh::PackageReader::setLibraryName("libgh-no-such-reader.so");
  std::optional<Result> result;
  zip->unzip("cfg", false, "", recordInto(result));
  ASSERT_TRUE(stepUntil([&] { return result.has_value(); }));
  EXPECT_EQ(result->error, "error");
  EXPECT_TRUE(log.contains("libgh-no-such-reader.so"));
}

TEST_F(AndroidZipThreadTest, RequestWhilePendingIsRefusedWithThePendingPath) {
  gh::LogCapture log;
  std::optional<Result> first, refused, refusedSave;
  gate.hold();
  zip->unzip("big.bin", false, "", recordInto(first));
  zip->unzip("cfg", false, "", recordInto(refused));
  ASSERT_TRUE(refused);  // at once, not on a frame tick
  // The refusal names the request that is in the way, not the one being refused: "cfg" was asked
  // for and "big.bin" comes back.
  EXPECT_EQ(refused->path, "big.bin");
  EXPECT_EQ(refused->error, "state error");
  EXPECT_EQ(refused->data, nullptr);
  // The number at the end is the state at the moment of refusal: 1 while the read is held, 2
  // further down once it has finished but not been delivered.
  EXPECT_TRUE(log.contains(gh::LogType::Log, "[AndroidZip] unzip state error:1"));
  gate.release();

  ASSERT_TRUE(waitForState(AndroidZip::STATE_READ_BUFF_OK));
  // Finished but not yet delivered is still busy.
  zip->unzip("cfg", true, dir / "x", recordInto(refusedSave));
  ASSERT_TRUE(refusedSave);
  EXPECT_EQ(refusedSave->error, "state error");
  EXPECT_TRUE(log.contains("[AndroidZip] unzip state error:2"));

  ASSERT_TRUE(stepUntil([&] { return first.has_value(); }));
  EXPECT_EQ(first->path, "big.bin");
  EXPECT_EQ(first->error, "");
  ASSERT_TRUE(first->data);
  EXPECT_EQ(text(*first->data), big);
  // The refused save was not queued for later either: its target is still missing after the first
  // request completed.
  EXPECT_FALSE(fs::exists(dir / "x"));
}

TEST_F(AndroidZipThreadTest, MainThreadReadsWhileTheReaderThreadReads) {
  for (int round = 0; round < 3; ++round) {
    std::optional<Result> result;
    zip->unzip("big.bin", false, "", recordInto(result));
    int mainReads = 0;
    while (!result) {
      // Reads on the main thread while the request may still be running; a buffer shared between
      // the two paths would spoil either this text or the big result.
      auto cfg = AndroidZip::loadZipFile("cfg", false);
      ASSERT_TRUE(cfg);
      ASSERT_EQ(text(*cfg), "1.0.7");
      ASSERT_TRUE(AndroidZip::hasZipFile("big.bin"));
      ++mainReads;
      // Runs one frame per pass: the first check makes frames 1 and steps, the second makes it 2
      // and stops. It stops sooner if the result has arrived.
      ASSERT_TRUE(stepUntil([&, frames = 0]() mutable { return result.has_value() || ++frames > 1; }));
    }
    EXPECT_GT(mainReads, 0);
    ASSERT_TRUE(result->data);
    EXPECT_EQ(text(*result->data), big);
  }
}

TEST_F(AndroidZipThreadTest, ResultOfATornDownRequesterIsDroppedByAnotherInstance) {
  std::optional<Result> result;
  zip->unzip("cfg", false, "", recordInto(result));
  // The requester goes while its request is pending, but the state is static and stays busy.
  // Unless another instance's tick clears it, every later request would be refused.
  engine.destroyImmediate(*zip);
  zip.reset();
  auto other = engine.createObject("Other").AddComponent<AndroidZip>();
  ASSERT_TRUE(stepUntil([] { return AndroidZip::statics().state.load() == AndroidZip::STATE_NONE; }));
  EXPECT_FALSE(result);
  std::optional<Result> next;
  other->unzip("cfg", false, "", recordInto(next));
  ASSERT_TRUE(stepUntil([&] { return next.has_value(); }));
  EXPECT_EQ(next->error, "");
}

}  // namespace
