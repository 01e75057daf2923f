/*
 * Checks that the container parser turns each supported container layout into the same list of
 * in-memory members. The fixture writer packs kMembers, BF unpacks them in its constructor, and
 * the tests compare names and bytes through contents. Containers that need an exact layout are
 * written field by field with ByteWriter. LZMA data goes through two static hooks on BF, which the
 * fixture installs before a test and clears after it; some tests replace or empty them to see what
 * BF passes in and how it fails.
 */
#include "decode/BF.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "decode/DecodeError.h"
#include "support/AssetWriter.h"
#include "support/Files.h"
#include "support/LzmaHooks.h"
#include "support/TempDir.h"

using gh::Bytes;
using gh::fixtures::BlockLayout;
using gh::fixtures::ByteWriter;
using gh::fixtures::Compression;
using gh::fixtures::Member;
using US::BF;

namespace {

const std::string kHostSignature = "\xC3\xBA\xC3\xBA\xC3\xBA\xC3\xBA\xC3\xBA\xC3\xBA\xC3\xBA\xC3\xBA";

// The i / 13 term matters: i * 7 alone repeats every 256 bytes, so data shifted by 256 would look
// right.
Bytes pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7 + i / 13);
  return b;
}

// Rewinds first, so the result doesn't depend on earlier reads, but it leaves the stream at its
// end. Check Position before calling this.
Bytes contents(gh::Stream& stream) {
  Bytes out(static_cast<size_t>(stream.Length()));
  stream.setPosition(0);
  stream.Read(out.data(), 0, static_cast<int32_t>(out.size()));
  return out;
}

BF parse(const Bytes& bytes) { return BF(gh::makeByteArray(bytes)); }

class BFTest : public ::testing::Test {
 protected:
  void SetUp() override { gh::installLzmaHooks(); }
  void TearDown() override {
    BF::StreamDecompress = {};
    BF::StreamDecompressSize = {};
  }
  std::string writeFile(const std::string& name, const Bytes& bytes) {
    const std::string path = dir / name;
    // The qualification is needed because this member has the same name and would otherwise be
    // found first.
    gh::test::writeFile(path, bytes);
    return path;
  }
  // GoogleTest builds a new fixture object for each test, so each test gets its own directory.
  gh::test::TempDir dir;
};

// The sizes are chosen for the layouts: 1300 bytes in total need more than ten blocks of 128, and
// the empty member must still be listed. The second name contains a path and has to come back
// unchanged.
const std::vector<Member> kMembers = {{"CAB-one", pattern(300, 1)}, {"archive:/CAB-two/CAB-two.resS", pattern(1000, 9)},
                                      {"empty", {}}};

struct FamilyCase {
  const char* label;
  Bytes container;
  std::string signature;
  int32_t format;
};

// Each row pairs a container with the signature and format BF should report. Together the rows
// vary the compression of table and blocks independently, and the table's place.
std::vector<FamilyCase> familyCases() {
  auto layout = [](Compression table, Compression blocks, bool atEnd, size_t blockSize = 128,
                   std::string signature = "UnityFS") {
    BlockLayout l;
    l.signature = std::move(signature);
    l.tableCompression = table;
    l.blockCompression = blocks;
    l.tableAtEnd = atEnd;
    l.blockSize = blockSize;
    return l;
  };
  using C = Compression;
  return {
      {"raw format 3", gh::fixtures::rawContainer(kMembers, 3), "UnityRaw", 3},
      {"raw format 7 (no bundle size)", gh::fixtures::rawContainer(kMembers, 7), "UnityRaw", 7},
      {"web", gh::fixtures::webContainer(kMembers), "UnityWeb", 3},
      {"host signature", gh::fixtures::webContainer(kMembers, kHostSignature), kHostSignature, 3},
      {"UnityFS stored blocks", gh::fixtures::blockContainer(kMembers, layout(C::None, C::None, false)), "UnityFS", 6},
      {"UnityFS LZ4 blocks", gh::fixtures::blockContainer(kMembers, layout(C::Lz4, C::Lz4, false)), "UnityFS", 6},
      {"UnityFS LZ4HC table at end", gh::fixtures::blockContainer(kMembers, layout(C::Lz4HC, C::Lz4HC, true)),
       "UnityFS", 6},
      {"UnityFS LZMA table and blocks", gh::fixtures::blockContainer(kMembers, layout(C::Lzma, C::Lzma, false)),
       "UnityFS", 6},
      {"UnityFS LZMA blocks, stored table at end",
       gh::fixtures::blockContainer(kMembers, layout(C::None, C::Lzma, true, 333)), "UnityFS", 6},
      {"web header format 6 with padding",
       gh::fixtures::blockContainer(kMembers, layout(C::Lz4HC, C::Lz4, false, 128, "UnityWeb")), "UnityWeb", 6},
      {"host signature format 6, table at end",
       gh::fixtures::blockContainer(kMembers, layout(C::Lz4HC, C::None, true, 128, kHostSignature)), kHostSignature, 6},
  };
}

TEST_F(BFTest, EveryFamilyYieldsItsMembersInDirectoryOrder) {
  for (const FamilyCase& c : familyCases()) {
    SCOPED_TRACE(c.label);
    const BF bf = parse(c.container);
    EXPECT_EQ(bf.signature, c.signature);
    EXPECT_EQ(bf.format, c.format);
    EXPECT_TRUE(bf.recognised);
    EXPECT_FALSE(bf.versionPlayer.empty());
    EXPECT_FALSE(bf.versionEngine.empty());
    ASSERT_EQ(bf.MemoryAssetsFileList.size(), kMembers.size());
    for (size_t i = 0; i < kMembers.size(); ++i) {
      const auto& member = bf.MemoryAssetsFileList[i];
      EXPECT_EQ(member.fileName, kMembers[i].name);
      // Has to come before contents, which moves the position.
      EXPECT_EQ(member.memStream->Position(), 0);
      EXPECT_EQ(contents(*member.memStream), kMembers[i].data) << kMembers[i].name;
    }
  }
}

TEST_F(BFTest, RawMembersCountFromTheDataOffset) {
  ByteWriter w;
  w.strz("UnityRaw").i32(3).strz("p").strz("e").i32(0);
  // The 60 is the data offset. The header takes 41 bytes up to here, so the next line adds 19 to
  // bring the directory to that offset.
  w.i16(0).i16(60).i32(0).i32(1).i32(0).i32(0);
  w.zeros(60 - w.size());
  w.i32(1).strz("m").i32(0).i32(100);
  while (w.size() < 200) w.u8(static_cast<uint8_t>(w.size()));
  // The member has offset 0 and size 100, counted from the data offset, so it covers bytes 60 to
  // 159 and includes the 14-byte directory itself. The filler bytes equal their own positions, so
  // a wrong start shows up.
  const BF bf = parse(w.bytes);
  ASSERT_EQ(bf.MemoryAssetsFileList.size(), 1u);
  EXPECT_EQ(contents(*bf.MemoryAssetsFileList[0].memStream), Bytes(w.bytes.begin() + 60, w.bytes.begin() + 160));
}

TEST_F(BFTest, WebContainerPassesExactlyTheLastChunkToTheHook) {
  const Bytes stored = pattern(500, 3);
  ByteWriter w;
  w.strz("UnityWeb").i32(3).strz("p").strz("e").i32(0);
  // The data starts at 64, and two chunk entries follow with stored sizes 7 and 500. Only the last
  // entry's size may decide how much is passed on.
  w.i16(0).i16(64).i32(0).i32(2).i32(7).i32(0).i32(500).i32(0);
  // The 50 trailing bytes lie beyond the last chunk and must not reach the hook.
  w.zeros(64 - w.size()).raw(stored).raw(pattern(50, 4));

  ByteWriter directory;
  // The count, name, offset and size take 4 + 6 + 4 + 4 = 18 bytes, and two zeros bring "DATA" to
  // offset 20, as the entry says. Offsets here count from the start of the decompressed data.
  directory.i32(1).strz("inner").i32(20).i32(4).zeros(2).raw(std::string_view("DATA"));
  Bytes seen;
  // Replaces the hook from SetUp. It captures locals by reference, so it may run only while this
  // test body is active.
  BF::StreamDecompress = BF::STREAM_DECOMPRESS([&](std::shared_ptr<gh::MemoryStream> input) {
    seen = input->ToArray();
    EXPECT_EQ(input->Position(), 0);
    return std::make_shared<gh::MemoryStream>(directory.bytes);
  });
  const BF bf = parse(w.bytes);
  EXPECT_EQ(seen, stored);
  ASSERT_EQ(bf.MemoryAssetsFileList.size(), 1u);
  EXPECT_EQ(contents(*bf.MemoryAssetsFileList[0].memStream), (Bytes{'D', 'A', 'T', 'A'}));
}

TEST_F(BFTest, UnknownSignaturesAndFormatsLeaveTheListEmpty) {
  BlockLayout seven;
  seven.format = 7;
  const Bytes cases[] = {gh::fixtures::blockContainer(kMembers, seven),
                         ByteWriter().strz("UnityArchive").i32(6).bytes, ByteWriter().strz("").bytes};
  for (const Bytes& bytes : cases) {
    const BF bf = parse(bytes);
    EXPECT_TRUE(bf.MemoryAssetsFileList.empty());
    EXPECT_FALSE(bf.recognised);
  }
  // A container without members also has an empty list, so recognised is what tells it from an
  // unknown one.
  EXPECT_TRUE(parse(gh::fixtures::rawContainer({})).recognised);
}

// Blocks of 10 and 20 stored bytes; a node across the boundary.
TEST_F(BFTest, StoredBlocksAreConcatenatedAndNodesMayCrossThem) {
  const Bytes data = pattern(30, 5);
  ByteWriter table;
  // The second block's flags are 0x40, whose low six bits are 0, so it is stored like the first.
  // The node at 5 with size 20 takes 5 bytes from the first block and 15 from the second.
  table.zeros(16).i32(2).i32(10).i32(10).i16(0).i32(20).i32(20).i16(0x40);
  table.i32(1).i64(5).i64(20).i32(0).strz("node");
  ByteWriter w;
  w.strz("UnityFS").i32(6).strz("p").strz("e").i64(0);
  w.i32(static_cast<int32_t>(table.size())).i32(static_cast<int32_t>(table.size())).i32(0);
  w.raw(table.bytes).raw(data);
  const BF bf = parse(w.bytes);
  ASSERT_EQ(bf.MemoryAssetsFileList.size(), 1u);
  EXPECT_EQ(contents(*bf.MemoryAssetsFileList[0].memStream), Bytes(data.begin() + 5, data.begin() + 25));
}

// Only the low 6 bits name the table's compression: 0x43 is LZ4 right after
// the header, whatever the 0x40 bit says.
TEST_F(BFTest, TableFlags0x43MeanLz4RightAfterTheHeader) {
  BlockLayout layout;
  layout.tableCompression = Compression::Lz4HC;
  ByteWriter w;
  w.bytes = gh::fixtures::blockContainer(kMembers, layout);
  // Adds up the header fields before the flags: three strings with their terminators, the format
  // word, an 8-byte field and the table's two sizes. A change to the header layout has to be
  // repeated here.
  const size_t flagsAt = std::string("UnityFS").size() + 1 + 4 + layout.versionPlayer.size() + 1 +
                         layout.versionEngine.size() + 1 + 8 + 4 + 4;
  w.patchU32(flagsAt, 0x43);
  const BF bf = parse(w.bytes);
  ASSERT_EQ(bf.MemoryAssetsFileList.size(), kMembers.size());
  EXPECT_EQ(contents(*bf.MemoryAssetsFileList[1].memStream), kMembers[1].data);
}

TEST_F(BFTest, ShortLz4OutputLeavesTheRestZero) {
  const Bytes data = pattern(10, 8);
  const Bytes stored = gh::fixtures::lz4Block(data);
  ByteWriter table;
  // Declares 16 decoded bytes although the block yields 10. The node covers all 16, so the six
  // zeros at the end become part of the member.
  table.zeros(16).i32(1).i32(16).i32(static_cast<int32_t>(stored.size())).i16(2);
  table.i32(1).i64(0).i64(16).i32(0).strz("m");
  ByteWriter w;
  w.strz("UnityFS").i32(6).strz("p").strz("e").i64(0);
  w.i32(static_cast<int32_t>(table.size())).i32(static_cast<int32_t>(table.size())).i32(0);
  w.raw(table.bytes).raw(stored);
  const BF bf = parse(w.bytes);
  Bytes expected = data;
  expected.resize(16, 0);
  EXPECT_EQ(contents(*bf.MemoryAssetsFileList.at(0).memStream), expected);
}

TEST_F(BFTest, Lz4EnvelopeIsUnwrappedOnlyForTheExactExtension) {
  const Bytes container = gh::fixtures::blockContainer(kMembers);
  const Bytes envelope = gh::fixtures::lz4Envelope(container);
  const BF unwrapped(writeFile("bundle.lz4", envelope));
  ASSERT_EQ(unwrapped.MemoryAssetsFileList.size(), kMembers.size());
  EXPECT_EQ(contents(*unwrapped.MemoryAssetsFileList[1].memStream), kMembers[1].data);

  // The extension match is case-sensitive: the envelope stays wrapped here and is not recognised
  // as a container.
  const BF upper(writeFile("bundle.LZ4", envelope));
  EXPECT_TRUE(upper.MemoryAssetsFileList.empty());
  // A ".lz4" in the middle of the name must not trigger unwrapping, so this plain container is
  // read as it is.
  const BF directory(writeFile("plain.lz4.bin", container));
  EXPECT_EQ(directory.MemoryAssetsFileList.size(), kMembers.size());
}

TEST_F(BFTest, AMissingFileIsAnError) {
  try {
    BF bf("/nonexistent/dir/bundle.unity3d");
    FAIL();
  } catch (const US::DecodeError& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent/dir/bundle.unity3d"), std::string::npos);
  }
}

TEST_F(BFTest, LzmaWithoutHooksFailsNamingTheHook) {
  BlockLayout lzma;
  lzma.tableCompression = Compression::Lzma;
  const Bytes table = gh::fixtures::blockContainer(kMembers, lzma);
  // The same layout object is reused with the LZMA moved from the table to the blocks, because the
  // two go through different hooks: StreamDecompress for the table and StreamDecompressSize for
  // blocks.
  lzma.tableCompression = Compression::Lz4;
  lzma.blockCompression = Compression::Lzma;
  const Bytes blocks = gh::fixtures::blockContainer(kMembers, lzma);
  // SetUp has installed both hooks, so they have to be emptied before parsing.
  BF::StreamDecompress = {};
  BF::StreamDecompressSize = {};
  const struct { const Bytes* bytes; const char* hook; } cases[] = {
      {&table, "StreamDecompress"}, {&blocks, "StreamDecompressSize"}};
  for (const auto& c : cases) {
    try {
      parse(*c.bytes);
      ADD_FAILURE() << "no error for " << c.hook;
    } catch (const US::DecodeError& e) {
      EXPECT_NE(std::string(e.what()).find(c.hook), std::string::npos) << e.what();
    }
  }
}

TEST_F(BFTest, AShortLzmaBlockIsAnError) {
  BlockLayout lzma;
  lzma.blockCompression = Compression::Lzma;
  const Bytes container = gh::fixtures::blockContainer(kMembers, lzma);
  // Returns half of the requested size. Unlike a short LZ4 block, which is filled up with zeros, a
  // short LZMA result has to fail the parse.
  BF::StreamDecompressSize = BF::STREAM_DECOMPRESS_SIZE(
      [](std::shared_ptr<gh::MemoryStream>, int64_t size) { return std::make_shared<gh::MemoryStream>(Bytes(size / 2)); });
  EXPECT_THROW(parse(container), US::DecodeError);
}

}  // namespace
