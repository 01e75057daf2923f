// AndroidZip's script members that run on the main thread, against a small
// package: the names scripts reach, the two-argument loadZipFile only, the
// native address of getBuffer, support, and what missing entries give.
#include <gtest/gtest.h>

#include "ScriptBindTest.h"
#include "package/AndroidZip.h"
#include "package/PackageReader.h"
#include "platform/android/Android.h"
#include "support/ZipFixture.h"

namespace {

using gh::test::TempDir;

class PackageBindTest : public gh::script::testing::ScriptBindTest {
 protected:
  void SetUp() override {
    ScriptBindTest::SetUp();
    // The sizes matter to the tests: "v9" is 2 bytes, the empty entry 0 and "return 1" 8. Names
    // carry the assets/ prefix here, while scripts ask for 'cfg' or 'lua/a.lua' without it.
    gh::test::writeZip(dir / "game.apk", {{"assets/cfg", "v9"}, {"assets/empty", ""}, {"assets/lua/a.lua", "return 1"}});
    activity = std::make_unique<gh::android::Activity>(dir / "game.apk");
    // setCurrent takes a raw pointer, so the fixture keeps the activity alive until TearDown has
    // cleared it.
    gh::android::Activity::setCurrent(activity.get());
  }
  void TearDown() override {
    // The statics outlive a test, so they are reset here; otherwise state from this test could
    // reach the next one. The current activity is cleared before the member that owns it is
    // destroyed.
    AndroidZip::statics().reset();
    gh::PackageReader::reset();
    gh::android::Activity::setCurrent(nullptr);
    ScriptBindTest::TearDown();
  }

  TempDir dir;
  std::unique_ptr<gh::android::Activity> activity;
};

TEST_F(PackageBindTest, StaticMembersReadThePackage) {
  run(R"(
    AndroidZip.init(true)
    r1 = tostring(AndroidZip.support)
    AndroidZip.support = false
    r2 = tostring(AndroidZip.hasZipFile('cfg')) .. tostring(AndroidZip.hasZipFile('lua/a.lua')) .. tostring(AndroidZip.hasZipFile('none'))
    r3 = AndroidZip.getFileLength('cfg') .. ',' .. AndroidZip.getFileLength('empty') .. ',' .. AndroidZip.getFileLength('none')
    local s = AndroidZip.loadZipFile('lua/a.lua', false)
    r4 = tostring(s) .. ',' .. s.Length .. ',' .. FileUtils.bytesToString(s) .. ',' .. tostring(s.CanWrite)
    r5 = tostring(AndroidZip.loadZipFile('none', true)) .. ',' .. AndroidZip.loadZipFile('empty', true).Length
    r6 = type(AndroidZip.getBuffer(16))
  )");
  EXPECT_EQ(global("r1"), "true");
  // The script's assignment must land in the C++ static, not just in a Lua-side copy.
  EXPECT_FALSE(AndroidZip::statics().support);
  EXPECT_EQ(global("r2"), "truetruefalse");
  // A missing entry gives -1 and an empty one 0, so scripts can tell them apart.
  EXPECT_EQ(global("r3"), "2,0,-1");
  EXPECT_EQ(global("r4"), "MemoryRegionStream,8,return 1,true");
  // Loading keeps the same distinction: nil for a missing entry, a stream of length 0 for an empty
  // one.
  EXPECT_EQ(global("r5"), "nil,0");
  EXPECT_EQ(global("r6"), "userdata");
  EXPECT_NE(AndroidZip::statics().buffer.bytes, nullptr);
}

// Both loads pass false, and the second one closes the stream of the first: its ReadByte then
// raises an error, while the new stream reads normally.
TEST_F(PackageBindTest, ARegionGoesWithTheNextRead) {
  run(R"(
    AndroidZip.init(false)
    first = AndroidZip.loadZipFile('cfg', false)
    local second = AndroidZip.loadZipFile('lua/a.lua', false)
    r1 = FileUtils.bytesToString(second)
    ok, e = pcall(function() return first:ReadByte() end)
  )");
  EXPECT_EQ(global("r1"), "return 1");
  EXPECT_EQ(global("ok"), "false");
  EXPECT_NE(global("e").find("the stream is closed"), std::string::npos) << global("e");
  run("first = nil");
}

TEST_F(PackageBindTest, WrongValuesAreScriptErrors) {
  run("AndroidZip.init(false)");
  // Each expected text is searched for within the message, so 'getBuffer: ' checks just the prefix
  // and leaves the rest of the wording open.
  const std::pair<const char*, const char*> cases[] = {
      // Only the two-argument form is reachable from scripts.
      {"AndroidZip.loadZipFile('cfg')", "bad argument #2 to 'loadZipFile' (boolean expected, got no value)"},
      {"AndroidZip.loadZipFile(1, false)", "bad argument #1 to 'loadZipFile' (string expected, got number)"},
      {"AndroidZip.init('yes')", "bad argument #1 to 'init' (boolean expected, got string)"},
      {"AndroidZip.getBuffer(-1)", "getBuffer: "},
      {"AndroidZip.getFileLength(nil)", "bad argument #1 to 'getFileLength' (string expected, got nil)"},
      {"AndroidZip.support = 1", "bad argument #1 to 'support' (boolean expected, got number)"},
      // unzip belongs to the component instance.
      {"AndroidZip.unzip('cfg', false, '', nil)", "'AndroidZip' has no member 'unzip'"},
  };
  for (const auto& [code, expected] : cases) {
    const std::string message = errorOf(code);
    EXPECT_NE(message.find(expected), std::string::npos) << code << " -> " << message;
  }
}

TEST_F(PackageBindTest, WithoutAnActivityInitFails) {
  // The activity object still exists and just the current pointer is gone, so the error comes from
  // that and not from the package file.
  gh::android::Activity::setCurrent(nullptr);
  EXPECT_NE(errorOf("AndroidZip.init(true)").find("no current Android activity"), std::string::npos);
}

}  // namespace
