// The host's LZMA hooks: SevenZipHelper behind both BF hooks.
#include "decode/SevenZipHooks.h"

#include <gtest/gtest.h>

#include "support/AssetWriter.h"

namespace {

using gh::Bytes;
using US::BF;

// Rewinds first, so the result does not depend on where the stream stood.
Bytes contents(gh::Stream& stream) {
  Bytes out(static_cast<size_t>(stream.Length()));
  stream.setPosition(0);
  stream.Read(out.data(), 0, static_cast<int32_t>(out.size()));
  return out;
}

class SevenZipHooksTest : public ::testing::Test {
 protected:
  void SetUp() override { US::installSevenZipHooks(); }
  // The hooks are static members of BF, shared by the whole process, so they are emptied again to
  // keep one test from lending its codec to the next.
  void TearDown() override {
    BF::StreamDecompress = {};
    BF::StreamDecompressSize = {};
  }
};

TEST_F(SevenZipHooksTest, BothFormsDecodeContainers) {
  Bytes big(5000);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 31 / 7);
  const std::vector<gh::fixtures::Member> members = {{"one", big}, {"two", Bytes(10, 2)}};
  gh::fixtures::BlockLayout lzma;
  lzma.tableCompression = gh::fixtures::Compression::Lzma;
  lzma.blockCompression = gh::fixtures::Compression::Lzma;
  // At 1024 bytes a block, the 5000 bytes of the first member cannot fit in one block, so decoding
  // has to join several.
  lzma.blockSize = 1024;
  for (const Bytes& container : {gh::fixtures::webContainer(members), gh::fixtures::blockContainer(members, lzma)}) {
    const BF bf(gh::makeByteArray(container));
    ASSERT_EQ(bf.MemoryAssetsFileList.size(), 2u);
    EXPECT_EQ(contents(*bf.MemoryAssetsFileList[0].memStream), big);
    EXPECT_EQ(contents(*bf.MemoryAssetsFileList[1].memStream), Bytes(10, 2));
  }
}

TEST_F(SevenZipHooksTest, LyingBlockSizesAreCodecErrors) {
  const Bytes stored = gh::fixtures::lzmaRaw(Bytes(100, 1));
  gh::fixtures::ByteWriter table;
  // Describes one block that claims to unpack to INT32_MAX bytes, while the data behind it unpacks
  // to only 100.
  table.zeros(16).i32(1).i32(INT32_MAX).i32(static_cast<int32_t>(stored.size())).i16(1).i32(0);
  gh::fixtures::ByteWriter w;
  w.strz("UnityFS").i32(6).strz("p").strz("e").i64(0);
  // The table is stored as it is, so its packed and unpacked sizes are the same number.
  w.i32(static_cast<int32_t>(table.size())).i32(static_cast<int32_t>(table.size())).i32(0);
  w.raw(table.bytes).raw(stored);
  EXPECT_THROW(BF(gh::makeByteArray(w.bytes)), std::runtime_error);
  // A null stream has to end in an exception too, not in a crash.
  EXPECT_THROW(BF::StreamDecompress(nullptr), std::runtime_error);
}

}  // namespace
