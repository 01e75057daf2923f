// AndroidZip on the main thread: entry names, reads, blocks, idle release and
// the reader library that may be missing.
#include "package/AndroidZip.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "package/PackageReader.h"
#include "platform/Log.h"
#include "platform/android/Android.h"
#include "platform/engine/Engine.h"
#include "support/ZipFixture.h"

namespace {

using gh::test::TempDir;

// Exercises AndroidZip's static calls against small archives written for each test. Reads come in
// two kinds: with a second argument the data lands in one shared block that the next request
// replaces, without it the caller gets a block of its own and must free it. A stream over the
// shared block is closed when that block is freed, so much of the checking is about which streams
// are still open. The remaining tests cover name lookup, the timed release of idle blocks, and
// libraries or archives that cannot be used.
std::string text(MemoryRegionStream& s) {
  std::string out(static_cast<size_t>(s.Length()), '\0');
  // Rewinding first lets the helper work on a stream that was already read; it leaves the position
  // at the end.
  s.setPosition(0);
  s.Read(reinterpret_cast<uint8_t*>(out.data()), 0, static_cast<int32_t>(out.size()));
  return out;
}

class AndroidZipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // "both" exists in the plain and the _32 place with different text, so its content shows which
    // entry was read.
    gh::test::writeZip(dir / "game.apk", {{"assets/cfg", "1.0.7"},
                                          {"assets/lua/a.lua", "return 1"},
                                          {"assets/empty", ""},
                                          {"assets/both", "plain"},
                                          {"assets/_32/both", "thirty-two"}});
    activity = std::make_unique<gh::android::Activity>(dir / "game.apk");
    gh::android::Activity::setCurrent(activity.get());
    AndroidZip::init(true);
  }
  void TearDown() override {
    AndroidZip::statics().reset();
    gh::PackageReader::reset();
    gh::android::Activity::setCurrent(nullptr);
  }
  TempDir dir;
  std::unique_ptr<gh::android::Activity> activity;
};

// Needs no package, since the existence check is passed in as a function; recording its calls also
// shows when no lookup is made.
TEST(EntryNames, ThirtyTwoBitVariantOnlyForFourBytePointers) {
  struct Case {
    size_t pointerBytes;
    bool variantExists;
    const char* expected;
    int queries;
  } cases[] = {{8, true, "assets/cfg", 0},
               {8, false, "assets/cfg", 0},
               {4, true, "assets/_32/cfg", 1},
               {4, false, "assets/cfg", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pointerBytes << " bytes, variant " << c.variantExists);
    std::vector<std::string> asked;
    const std::string name = gh::resolveEntryName("cfg", c.pointerBytes, [&](const std::string& n) {
      asked.push_back(n);
      return c.variantExists;
    });
    EXPECT_EQ(name, c.expected);
    // Fatal on a mismatch, because the check below reads asked[0].
    ASSERT_EQ(static_cast<int>(asked.size()), c.queries);
    if (c.queries) {
      EXPECT_EQ(asked[0], "assets/_32/cfg");
    }
  }
}

TEST_F(AndroidZipTest, InitStoresSupportAndOpensThePackage) {
  EXPECT_TRUE(AndroidZip::statics().support);
  EXPECT_TRUE(AndroidZip::hasZipFile("cfg"));
  EXPECT_TRUE(AndroidZip::hasZipFile("lua/a.lua"));
  EXPECT_FALSE(AndroidZip::hasZipFile("missing"));
  // Callers pass names without the assets/ prefix. It is added during the lookup, so a name that
  // already has it does not match.
  EXPECT_FALSE(AndroidZip::hasZipFile("assets/cfg"));
  EXPECT_EQ(AndroidZip::getFileLength("cfg"), 5);
  // -1 keeps a missing entry distinct from an empty one, whose length is 0.
  EXPECT_EQ(AndroidZip::getFileLength("missing"), -1);
  // This process has 8-byte pointers: the plain entry wins.
  EXPECT_EQ(AndroidZip::getAssetPath("both"), "assets/both");
  EXPECT_EQ(text(*AndroidZip::loadZipFile("both", false)), "plain");

  gh::android::Activity::setCurrent(nullptr);
  EXPECT_THROW(AndroidZip::init(false), std::runtime_error);
}

TEST_F(AndroidZipTest, LoadZipFileReadsIntoTheSharedBlockAndFreesThePrevious) {
  auto first = AndroidZip::loadZipFile("cfg", false);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->CanWrite());
  EXPECT_EQ(first->Length(), 5);
  EXPECT_EQ(first->Capacity(), 5);
  EXPECT_EQ(first->Position(), 0);
  EXPECT_EQ(first->base(), AndroidZip::statics().buffer.bytes);
  EXPECT_EQ(text(*first), "1.0.7");

  auto second = AndroidZip::loadZipFile("lua/a.lua", true);
  ASSERT_TRUE(second);
  EXPECT_EQ(text(*second), "return 1");
  // The allocator may hand out the same address again, so comparing the two base pointers would
  // prove nothing; isOpen is what shows that the first block is gone.
  EXPECT_EQ(second->base(), AndroidZip::statics().buffer.bytes);
  // The first region is gone; its stream says so instead of reading it.
  EXPECT_FALSE(first->isOpen());
  uint8_t byte;
  EXPECT_THROW(first->Read(&byte, 0, 1), std::runtime_error);

  // getBuffer frees the block under the second stream the same way.
  uint8_t* block = AndroidZip::getBuffer(16);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(AndroidZip::statics().buffer.bytes, block);
  EXPECT_FALSE(second->isOpen());
  // A negative size is rejected, while zero is a valid request.
  EXPECT_THROW(AndroidZip::getBuffer(-1), std::invalid_argument);
}

TEST_F(AndroidZipTest, MissingAndEmptyEntries) {
  EXPECT_EQ(AndroidZip::loadZipFile("missing", false), nullptr);
  EXPECT_EQ(AndroidZip::loadZipFile("missing"), nullptr);
  auto empty = AndroidZip::loadZipFile("empty", false);
  // An empty entry still gives an open stream; null is kept for entries that do not exist.
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->Length(), 0);
  EXPECT_EQ(empty->ReadByte(), -1);
}

TEST_F(AndroidZipTest, CallerOwnedReadSurvivesLaterRequests) {
  auto owned = AndroidZip::loadZipFile("cfg");
  ASSERT_TRUE(owned);
  EXPECT_NE(owned->base(), AndroidZip::statics().buffer.bytes);
  // This load and the clear after it replace and then free the shared block, neither of which may
  // touch the caller's own block.
  AndroidZip::loadZipFile("lua/a.lua", false);
  AndroidZip::statics().buffer.clear();
  EXPECT_TRUE(owned->isOpen());
  EXPECT_EQ(text(*owned), "1.0.7");
  // text() left the position at the end. PositionPointer must be back at the start of the block,
  // because free accepts only the address that was allocated.
  owned->setPosition(0);
  std::free(owned->PositionPointer());
}

TEST(CacheMemory, EveryRequestAllocatesAnewAndClearForgetsTheBlock) {
  AndroidZip::CacheMemory cache;
  EXPECT_EQ(cache.bytes, nullptr);
  uint8_t* a = cache.getBuffer(64);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(cache.bytes, a);
  auto stream = std::make_shared<MemoryRegionStream>(a, 64);
  // Tracking ties the stream to the current block, so the next getBuffer closes it.
  cache.track(stream);
  uint8_t* b = cache.getBuffer(0);  // a zero-length block is still a block
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(cache.bytes, b);
  EXPECT_FALSE(stream->isOpen());
  cache.clear();
  EXPECT_EQ(cache.bytes, nullptr);
  // Clearing an empty cache must be harmless, with no second free of the same block.
  cache.clear();
  EXPECT_EQ(cache.bytes, nullptr);
}

TEST_F(AndroidZipTest, IdleReleaseFreesBothBlocksTenSecondsAfterTheLastRelease) {
  gh::engine::Engine engine;
  // The idle check runs in this component's frame tick, so without it nothing would be released.
  engine.createObject("AndroidZip").AddComponent<AndroidZip>();
  auto& s = AndroidZip::statics();
  // Steps of 0.5 are exact in binary floating point, so the boundary can be tested for equality.
  engine.step(0.5);  // the first frame tick records the time: 0.5
  EXPECT_EQ(s.lastTime, 0.5f);
  auto stream = AndroidZip::loadZipFile("cfg", false);
  // Filled directly, to show that the second block is released by the same clock.
  s.ayncBuffer.getBuffer(8);
  for (int i = 0; i < 20; ++i) engine.step(0.5);  // 10.5: exactly ten seconds later
  EXPECT_NE(s.buffer.bytes, nullptr);
  EXPECT_TRUE(stream->isOpen());
  // 11.0 - 0.5 is 10.5, the first difference above ten; at 10.5 it was exactly ten and nothing was
  // freed.
  engine.step(0.5);  // 11.0
  EXPECT_EQ(s.buffer.bytes, nullptr);
  EXPECT_EQ(s.ayncBuffer.bytes, nullptr);
  EXPECT_FALSE(stream->isOpen());
  EXPECT_EQ(s.lastTime, 11.0f);

  // The clock runs from the release, not from the last use.
  for (int i = 0; i < 19; ++i) engine.step(0.5);  // 20.5
  // This load at 20.5 does not restart the clock, which still counts from 11.0, so the new block
  // lives for only one more second.
  AndroidZip::loadZipFile("cfg", false);
  engine.step(0.5);  // 21.0: ten seconds after the release, not yet more
  EXPECT_NE(s.buffer.bytes, nullptr);
  engine.step(0.5);  // 21.5
  EXPECT_EQ(s.buffer.bytes, nullptr);
}

TEST_F(AndroidZipTest, MissingLibraryOrEntryPointIsAnErrorOfTheCall) {
  // The first library cannot be loaded, so the error names the library; the second loads but lacks
  // a function, so the error names that function.
  struct Case {
    const char* library;
    const char* expected;
  } cases[] = {{"libgh-no-such-reader.so", "libgh-no-such-reader.so"},
               // zlib is a real library without the reader's entry points.
               {"libz.so.1", "existsAsset"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.library);
    // Takes effect although the fixture has already used the real library, so the following calls
    // must look the library up again.
    gh::PackageReader::setLibraryName(c.library);
    try {
      AndroidZip::hasZipFile("cfg");
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
    }
    EXPECT_THROW(AndroidZip::init(true), std::runtime_error);
    EXPECT_THROW(AndroidZip::loadZipFile("cfg", false), std::runtime_error);
  }
  // Back on the real library, the same calls work again.
  gh::PackageReader::reset();
  AndroidZip::init(true);
  EXPECT_TRUE(AndroidZip::hasZipFile("cfg"));
}

TEST_F(AndroidZipTest, DamagedEntryIsAnErrorNotStaleBytes) {
  gh::test::writeZip(dir / "bad.apk", {{"assets/data", std::string(4096, 'q')}});
  {
    // Opening for both input and output keeps the archive's content; output alone would truncate
    // it. The inner scope closes the stream before the package is opened.
    std::fstream f(dir / "bad.apk", std::ios::in | std::ios::out | std::ios::binary);
    // A zip local header has 30 fixed bytes, followed by the 11-byte name assets/data. Eight more
    // bytes reach offset 49, inside the compressed data.
    f.seekp(30 + 11 + 8);
    f.write("\xff\x00\xff\x00\xff\x00", 6);
  }
  gh::android::Activity bad(dir / "bad.apk");
  gh::android::Activity::setCurrent(&bad);
  AndroidZip::init(false);
  // The length is still answered, because the damage affects only the data and not the recorded
  // size.
  EXPECT_EQ(AndroidZip::getFileLength("data"), 4096);
  EXPECT_THROW(AndroidZip::loadZipFile("data", false), std::runtime_error);
  EXPECT_THROW(AndroidZip::loadZipFile("data"), std::runtime_error);
}

// What a package can lie about: every read of such an entry fails with a
// text that says so, and a size it cannot hold is never allocated.
TEST_F(AndroidZipTest, LyingEntriesFailTheirReadsWithAClearText) {
  using gh::test::ZipField;
  // The claimed size 0x7ffffff0 is 2,147,483,632, sixteen bytes short of 2 GiB, so it still fits a
  // signed 32-bit length and cannot be rejected merely as an overflow.
  struct Case {
    const char* name;
    ZipField field;
    uint32_t value;
    bool lengthKnown;  // getFileLength answers; otherwise it fails too
    const char* says;
  } cases[] = {{"2 GiB claimed", ZipField::Size, 0x7ffffff0, false, "claims more bytes than its compressed data"},
               {"bad checksum", ZipField::Crc, 0x12345678, true, "its data is damaged"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written afresh for each case, so one patched field never carries over into the next.
    gh::test::writeZip(dir / "lying.apk", {{"assets/data", std::string(5000, 'q')}});
    gh::test::patchZipEntry(dir / "lying.apk", "assets/data", c.field, c.value);
    gh::android::Activity lying(dir / "lying.apk");
    gh::android::Activity::setCurrent(&lying);
    AndroidZip::init(false);
    // The entry is still found; only reads, and for the false size the length query, fail.
    EXPECT_TRUE(AndroidZip::hasZipFile("data"));
    std::vector<std::function<void()>> reads = {[] { AndroidZip::loadZipFile("data", false); },
                                                [] { AndroidZip::loadZipFile("data"); }};
    // Where the length cannot be trusted, the length query joins the calls that must throw.
    if (c.lengthKnown)
      EXPECT_EQ(AndroidZip::getFileLength("data"), 5000);
    else
      reads.push_back([] { AndroidZip::getFileLength("data"); });
    for (const auto& read : reads) {
      try {
        read();
        ADD_FAILURE() << "no error";
      } catch (const std::runtime_error& e) {
        // The message has to name the entry as well as the reason, so a bare failure does not
        // pass.
        EXPECT_NE(std::string(e.what()).find("assets/data"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
      }
    }
  }
}

}  // namespace
