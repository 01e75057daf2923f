// The US.BF hook types made from script functions and used by the bundle
// container reader as its LZMA decoders.
#include <gtest/gtest.h>

#include "ScriptBindTest.h"
#include "decode/BF.h"
#include "platform/lua/Delegates.h"
#include "support/AssetWriter.h"

namespace {

using US::BF;

// The two members add up to 790 bytes, a total that the block sizes expected further down depend
// on.
const std::vector<gh::fixtures::Member> kMembers = {{"CAB-a", gh::Bytes(700, 7)}, {"CAB-b", gh::Bytes(90, 9)}};

class DecodeBindTest : public gh::script::testing::ScriptBindTest {
 protected:
  // The hooks are static members of BF and hold functions of this test's Lua state, so they are
  // emptied before the base class takes that state down.
  void TearDown() override {
    BF::StreamDecompress = {};
    BF::StreamDecompressSize = {};
    ScriptBindTest::TearDown();
  }

  template <class Hook>
  Hook hookFromGlobal(const char* name) {
    // The global is pushed, converted from the top of the stack and popped again, which leaves the
    // stack as it was found.
    lua_getglobal(L(), name);
    Hook hook = gh::lua::Value<Hook>::check(L(), -1);
    lua_pop(L(), 1);
    return hook;
  }

  static void expectMembers(const BF& bf) {
    // A wrong count ends this helper at once, so the loop can't index past the parsed list.
    ASSERT_EQ(bf.MemoryAssetsFileList.size(), kMembers.size());
    for (size_t i = 0; i < kMembers.size(); ++i) {
      EXPECT_EQ(bf.MemoryAssetsFileList[i].fileName, kMembers[i].name);
      EXPECT_EQ(bf.MemoryAssetsFileList[i].memStream->Length(), static_cast<int64_t>(kMembers[i].data.size()));
    }
  }
};

TEST_F(DecodeBindTest, ScriptHooksDecodeTheContainersLzma) {
  // The second hook is made with a table after the function, and that table arrives as self on
  // each call. The counts therefore collect in counter without a further global.
  run(R"(
    local H = SevenZip.Compression.LZMA.SevenZipHelper
    whole = US.BF.STREAM_DECOMPRESS(function(s) seen = s.Length; return H.StreamDecompress(s) end)
    counter = { calls = 0, sizes = '' }
    blocks = US.BF.STREAM_DECOMPRESS_SIZE(function(self, s, n)
      self.calls = self.calls + 1
      self.sizes = self.sizes .. tostring(n) .. ' '
      return H.StreamDecompress(s, n)
    end, counter)
  )");
  BF::StreamDecompress = hookFromGlobal<BF::STREAM_DECOMPRESS>("whole");
  BF::StreamDecompressSize = hookFromGlobal<BF::STREAM_DECOMPRESS_SIZE>("blocks");

  const gh::Bytes web = gh::fixtures::webContainer(kMembers);
  expectMembers(BF(gh::makeByteArray(web)));
  run("r1 = seen");
  // The hook is handed just the compressed part: more than the 13 bytes of an .lzma header, yet
  // less than the whole container.
  EXPECT_GT(std::stoi(global("r1")), 13);
  EXPECT_LT(std::stoul(global("r1")), web.size());

  gh::fixtures::BlockLayout layout;
  layout.tableCompression = gh::fixtures::Compression::Lzma;
  layout.blockCompression = gh::fixtures::Compression::Lzma;
  layout.blockSize = 500;
  expectMembers(BF(gh::makeByteArray(gh::fixtures::blockContainer(kMembers, layout))));
  run("r2 = counter.calls .. ': ' .. counter.sizes");
  // 790 bytes cut into blocks of 500 give 500 and 290, in that order. The table is LZMA as well
  // but adds no call here, so it is not decoded through this hook.
  EXPECT_EQ(global("r2"), "2: 500 290 ");
}

TEST_F(DecodeBindTest, HooksThatGiveNoStreamFailTheParse) {
  run(R"(
    nothing = US.BF.STREAM_DECOMPRESS(nil)
    wrong = US.BF.STREAM_DECOMPRESS(function(s) return 'text' end)
    failing = US.BF.STREAM_DECOMPRESS(function(s) error('no decoder here') end)
    r1 = tostring(nothing) ~= 'nil'
  )");
  // Wrapping nil still gives an object rather than nil; it fails later, when the reader asks it
  // for a stream.
  EXPECT_EQ(global("r1"), "true");
  const gh::Bytes web = gh::fixtures::webContainer(kMembers);
  const struct {
    const char* hook;
    const char* error;
  } cases[] = {{"nothing", "returned no stream"}, {"wrong", "MemoryStream"}, {"failing", "no decoder here"}};
  // Each pass replaces the hook of the one before and expects the failure to come out of the BF
  // constructor, with the script's own text kept in the last case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hook);
    BF::StreamDecompress = hookFromGlobal<BF::STREAM_DECOMPRESS>(c.hook);
    try {
      BF bf(gh::makeByteArray(web));
      ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
  }
  // A value that is no function is turned down when the hook is made, before a container is
  // involved.
  EXPECT_NE(errorOf("US.BF.STREAM_DECOMPRESS_SIZE(42)").find("function"), std::string::npos);
}

}  // namespace
