// Damaged, truncated and lying inputs: each gives a clear error or an invalid
// file, never a crash, a hang or an allocation the input cannot justify.
#include <gtest/gtest.h>

#include "decode/AF.h"
#include "decode/BF.h"
#include "decode/DecodeError.h"
#include "decode/Describe.h"
#include "decode/T2D.h"
#include "support/AssetWriter.h"
#include "support/LzmaHooks.h"

using gh::Bytes;
using gh::fixtures::ByteWriter;
using US::BF;

namespace {

// The hooks are static members of BF and outlive a test. Installing them before each test and
// clearing them afterwards keeps one test's hooks from reaching the next.
class BadInputTest : public ::testing::Test {
 protected:
  void SetUp() override { gh::installLzmaHooks(); }
  void TearDown() override {
    BF::StreamDecompress = {};
    BF::StreamDecompressSize = {};
  }
};

// Parses the bytes as a container and every member as a serialized file, and
// reads every object; returns the error text, empty when all went through.
std::string parseAll(const Bytes& bytes) {
  // Only std::exception is turned into text. Anything else leaves this function and fails the test
  // that called it.
  try {
    BF bf(gh::makeByteArray(bytes));
    for (const auto& member : bf.MemoryAssetsFileList) {
      auto reader = std::make_shared<US::EndianBinaryReader>(member.memStream, US::EndianType::BigEndian);
      US::AF af(member.fileName, reader);
      // A container may hold members that are not serialized files, so an invalid one is skipped
      // and does not count as an error.
      if (!af.valid) continue;
      for (const auto& [id, object] : af.preloadTable) {
        // A damaged object must not keep the remaining ones from being read, so its DecodeError is
        // dropped and never shows in the returned text. Other exceptions pass on to the outer
        // handler.
        try {
          US::ObjectDictionary dic;
          US::Describe::collect(object, dic);
          // The temporary is discarded at once; constructing it is what exercises the texture
          // reader.
          if (object.Type2 == 28) US::T2D(object, true);
        } catch (const US::DecodeError&) {
        }
      }
    }
    return {};
  } catch (const std::exception& e) {
    const std::string text = e.what();
    // An empty result means success to the callers, so an exception without a message would pass
    // for one.
    EXPECT_FALSE(text.empty());
    return text;
  }
}

// Holds one object of each kind that parseAll treats differently: class 213, whose tree contains a
// single string, and a texture of class 28, whose type entry gets no tree and which also goes
// through T2D.
Bytes sampleFile(int32_t generation) {
  gh::fixtures::SerializedFile f;
  f.generation = generation;
  gh::fixtures::TypeEntry t;
  t.classId = 213;
  gh::fixtures::TreeNode root;
  root.type = "MonoBehaviour";
  root.name = "Base";
  gh::fixtures::TreeNode name;
  name.type = "string";
  name.name = "m_Name";
  gh::fixtures::TreeNode array;
  array.type = "Array";
  array.name = "Array";
  gh::fixtures::TreeNode size;
  size.type = "int";
  size.name = "size";
  gh::fixtures::TreeNode data;
  data.type = "char";
  data.name = "data";
  array.children = {size, data};
  name.children = {array};
  root.children = {name};
  t.root = root;
  gh::fixtures::TypeEntry tex;
  tex.classId = 28;
  f.types = {t, tex};
  gh::fixtures::ObjectEntry o;
  o.pathId = 1;
  o.typeKey = 213;
  o.classId = 213;
  o.typeIndex = 0;
  // ByteWriter takes a big-endian flag, hence the negation. objectsLittleEndian sees f as filled
  // in so far, so fields that influence the byte order have to be set above this line.
  o.data = ByteWriter(!gh::fixtures::objectsLittleEndian(f)).alignedString("hello").bytes;
  gh::fixtures::ObjectEntry texture;
  texture.pathId = 2;
  texture.typeKey = 28;
  texture.classId = 28;
  texture.typeIndex = 1;
  gh::fixtures::TextureObjectFields spec;
  spec.generation = generation;
  spec.pixels = Bytes(16, 9);
  texture.data = gh::fixtures::textureObject(spec, gh::fixtures::objectsLittleEndian(f));
  f.objects = {o, texture};
  f.version = "5.6.3f1";
  return gh::fixtures::serializedFile(f);
}

// One member has the newer layout and one the older, so damage to a container can reach both
// metadata readers.
std::vector<std::pair<std::string, Bytes>> containers() {
  return gh::fixtures::everyContainerFamily({{"a", sampleFile(17)}, {"b", sampleFile(9)}});
}

TEST_F(BadInputTest, TruncatedAtEveryLength) {
  for (const auto& [label, bytes] : containers()) {
    SCOPED_TRACE(label);
    // The intact container has to parse without error first; otherwise the cuts below might all
    // stop at the same early failure and test little.
    EXPECT_EQ(parseAll(bytes), "");
    // The returned text is ignored because a cut may or may not matter to the parse. What counts
    // is that every length from 0 to size - 1 comes back.
    for (size_t n = 0; n < bytes.size(); ++n) parseAll(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)));
  }
}

TEST_F(BadInputTest, SerializedFilesTruncatedAtEveryLengthStayInvalid) {
  for (int32_t gen : {6, 7, 8, 9, 14, 15, 16, 17}) {
    SCOPED_TRACE(gen);
    const Bytes bytes = sampleFile(gen);
    size_t invalid = 0;
    // The loop stops before the full length, so there are exactly bytes.size() cuts and the strict
    // bound below demands that each one is invalid. For the later generations 40 is only a lower
    // limit.
    for (size_t n = 0; n < bytes.size(); ++n) {
      auto reader = std::make_shared<US::EndianBinaryReader>(
          std::make_shared<gh::MemoryStream>(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n))),
          US::EndianType::BigEndian);
      US::AF af("f", reader);
      if (!af.valid) ++invalid;
    }
    // Generations 6 to 8 keep their metadata at the end, so every cut breaks them;
    // later ones may lose only object bytes.
    EXPECT_GE(invalid, gen <= 8 ? bytes.size() : 40u);
  }
}

TEST_F(BadInputTest, EveryCorruptedByte) {
  for (const auto& [label, bytes] : containers()) {
    SCOPED_TRACE(label);
    for (size_t i = 0; i < bytes.size(); ++i) {
      // In the top byte of a big-endian 32-bit size, 0x7F gives a value of at least 2130706432 and
      // 0xFF a negative one, while 0x00 clears counts and ends strings early.
      for (uint8_t value : {uint8_t{0x00}, uint8_t{0x7F}, uint8_t{0xFF}}) {
        // A fresh copy for each value keeps the damage to a single byte.
        Bytes damaged = bytes;
        damaged[i] = value;
        parseAll(damaged);
      }
    }
  }
}

// Writes a format 6 header, the block table right after it and then the data. The table is stored
// uncompressed, so its stored and decoded sizes are the same number, written twice.
Bytes fsWithTable(const ByteWriter& table, const Bytes& data, int32_t tableFlags = 0) {
  ByteWriter w;
  w.strz("UnityFS").i32(6).strz("p").strz("e").i64(0);
  w.i32(static_cast<int32_t>(table.size())).i32(static_cast<int32_t>(table.size())).i32(tableFlags);
  return w.raw(table.bytes).raw(data).bytes;
}

// After 16 bytes the table holds a block count, then decoded size, stored size and flags for each
// block, then a node count with offset, size, flags and name for each node. The header lists the
// table's own sizes the other way round, stored before decoded. Each row changes such a number and
// names a piece of the expected message; a null error means that the container must parse.
TEST_F(BadInputTest, LyingSizesAreRefusedBeforeAllocating) {
  // This block is well formed, so in the rows that use it only the declared decoded size can be
  // the reason for the refusal.
  const Bytes stored = gh::fixtures::lz4Block(Bytes(100, 1));
  const int32_t storedSize = static_cast<int32_t>(stored.size());
  const struct {
    const char* label;
    Bytes container;
    const char* error;
  } cases[] = {
      {"block count beyond the table",
       fsWithTable(ByteWriter().zeros(16).i32(100000000).i32(0), {}), "lists 100000000 block(s)"},
      {"LZ4 block declaring 2 GB",
       fsWithTable(ByteWriter().zeros(16).i32(1).i32(INT32_MAX).i32(storedSize).i16(2).i32(0), stored),
       "more than its"},
      {"negative LZ4 size",
       fsWithTable(ByteWriter().zeros(16).i32(1).i32(-8).i32(storedSize).i16(3).i32(0), stored), "negative"},
      {"negative stored size", fsWithTable(ByteWriter().zeros(16).i32(1).i32(8).i32(-1).i16(0).i32(0), {}),
       "negative count"},
      {"LZ4 block table declaring 2 GB",
       [] {
         ByteWriter w;
         // The table has 4 stored bytes but declares INT32_MAX decoded ones. The low six bits of
         // 0x42 are 2, which selects LZ4.
         w.strz("UnityFS").i32(6).strz("p").strz("e").i64(0).i32(4).i32(INT32_MAX).i32(0x42);
         return w.raw(Bytes{0x40, 0, 0, 0}).bytes;
       }(),
       "the block table"},
      {"envelope-free member of 2 GB is clamped, node beyond data is empty",
       fsWithTable(ByteWriter().zeros(16).i32(1).i32(4).i32(4).i16(0).i32(2).i64(0).i64(INT32_MAX).i32(0).strz("big")
                       .i64(1LL << 40).i64(10).i32(0).strz("far"),
                   Bytes{1, 2, 3, 4}),
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string error = parseAll(c.container);
    if (c.error) {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    } else {
      // Only 4 bytes of data exist. The first node starts at 0 and is cut to those 4, and the
      // second starts at 2^40, beyond the data, so it becomes an empty member instead of an error.
      EXPECT_EQ(error, "");
      BF bf(gh::makeByteArray(c.container));
      ASSERT_EQ(bf.MemoryAssetsFileList.size(), 2u);
      EXPECT_EQ(bf.MemoryAssetsFileList[0].memStream->Length(), 4);
      EXPECT_EQ(bf.MemoryAssetsFileList[1].memStream->Length(), 0);
    }
  }
}

TEST_F(BadInputTest, MalformedLz4FailsTheParse) {
  // One literal, then a match whose offset points before the start of the output.
  const Bytes stored{0x1F, 0x01, 0xFF, 0xFF, 0x00};
  // The token 0x1F means 1 literal and a match of 15 + 4 + 0 = 19 bytes, whose offset FF FF
  // reaches 65535 bytes back when just 1 byte has been written. The declared 200 bytes are
  // plausible for 5 stored ones, so the size check lets the block through to the decoder.
  const std::string error =
      parseAll(fsWithTable(ByteWriter().zeros(16).i32(1).i32(200).i32(5).i16(2).i32(1).i64(0).i64(200).i32(0).strz("m"),
                           stored));
  EXPECT_NE(error.find("malformed LZ4 data in block 0"), std::string::npos) << error;
}

// Found by fuzz_decode: an LZ4 output of size 0 has no storage, and zeroing
// "the rest" of it passed a null pointer to memset.
TEST_F(BadInputTest, EmptyLz4OutputsAreNoFault) {
  ByteWriter emptyTable;
  // One stored byte decodes to an empty table, so reading the table's first field must run out of
  // data.
  emptyTable.strz("UnityFS").i32(6).strz("p").strz("e").i64(0).i32(1).i32(0).i32(0x42).u8(0);
  EXPECT_NE(parseAll(emptyTable.bytes).find("end of data"), std::string::npos);
  // A lone zero token is a complete LZ4 block without output. With a node of size 0 the container
  // is valid and yields one empty member.
  const Bytes emptyBlock = fsWithTable(ByteWriter().zeros(16).i32(1).i32(0).i32(1).i16(2).i32(1).i64(0).i64(0).i32(0).strz("m"),
                                       Bytes{0x00});
  EXPECT_EQ(parseAll(emptyBlock), "");
  const BF bf(gh::makeByteArray(emptyBlock));
  ASSERT_EQ(bf.MemoryAssetsFileList.size(), 1u);
  EXPECT_EQ(bf.MemoryAssetsFileList[0].memStream->Length(), 0);
}

TEST_F(BadInputTest, HostileTypeTreesInvalidateTheFile) {
  // Generation 17 header, then a type whose node count and string block
  // size exceed the file.
  const struct {
    int32_t nodes;
    int32_t strings;
  } cases[] = {{100000000, 0}, {1, INT32_MAX}, {-1, 0}, {0, -1}};
  for (const auto& c : cases) {
    ByteWriter w;
    w.i32(0).i32(0).i32(17).u32(0).zeros(4).strz("5.6.3f1");
    // The header and version are big-endian and everything from the platform on is little-endian,
    // so the switch has to happen exactly here.
    w.bigEndian = false;
    w.i32(13).u8(1).i32(1).i32(28).u8(0).i16(-1).raw(Bytes(16, 0x22)).i32(c.nodes).i32(c.strings);
    // These 64 bytes are far fewer than the large counts claim.
    w.zeros(64);
    auto reader = std::make_shared<US::EndianBinaryReader>(std::make_shared<gh::MemoryStream>(w.bytes),
                                                           US::EndianType::BigEndian);
    US::AF af("f", reader);
    EXPECT_FALSE(af.valid);
    EXPECT_FALSE(af.parseError.empty());
  }
}

// A corrupt-input report names the reader's check that fired, so that an
// error text from the field points at one line.
TEST_F(BadInputTest, ReportsNameTheCheckThatFired) {
  ByteWriter w;
  w.i32(0).i32(0).i32(17).u32(0).zeros(4).strz("5.6.3f1");
  w.bigEndian = false;
  w.i32(13).u8(1).i32(1).i32(28).u8(0).i16(-1).raw(Bytes(16, 0x22)).i32(-1).i32(0);
  w.zeros(64);
  US::AF af("f", std::make_shared<US::EndianBinaryReader>(std::make_shared<gh::MemoryStream>(w.bytes),
                                                          US::EndianType::BigEndian));
  ASSERT_FALSE(af.valid);
  // The line number is left out of the match so that edits to AF.cpp don't break the test, but
  // renaming readBase5 would.
  EXPECT_NE(af.parseError.find("(check: AF.cpp:"), std::string::npos) << af.parseError;
  EXPECT_NE(af.parseError.find(" in readBase5)"), std::string::npos) << af.parseError;

  const Bytes container = containers().front().second;
  try {
    BF bf(gh::makeByteArray(Bytes(container.begin(), container.begin() + 20)));
    // Without this, a successful parse would skip the handler and the checks in it unnoticed.
    ADD_FAILURE() << "a 20-byte container parsed";
  } catch (const US::DecodeError& e) {
    const std::string report = US::failureReport(e);
    // rfind with position 0 tests for a prefix: the report is the plain message with the check
    // appended.
    EXPECT_EQ(report.rfind(e.what(), 0), 0u) << report;
    EXPECT_NE(report.find("(check: "), std::string::npos) << report;
    EXPECT_NE(report.find(".cpp:"), std::string::npos) << report;
  }
  // Other failures are reported as they are.
  EXPECT_EQ(US::failureReport(std::runtime_error("plain")), "plain");
}

TEST_F(BadInputTest, DeepOldLayoutTreesDoNotExhaustTheStack) {
  ByteWriter w;
  w.i32(0).i32(0).i32(9).u32(0).zeros(4).strz("5.6.3f1").i32(13).i32(1).i32(1);
  w.strz("Base").strz("Base").zeros(20).i32(1);
  constexpr int kDepth = 100000;
  // Each node has five zero words and a child count of 1, except the last, which has 0 and ends
  // the chain. A reader that recursed for each level would need 100000 nested calls.
  for (int i = 0; i < kDepth; ++i) w.strz("S").strz("s").i32(0).i32(0).i32(0).i32(0).i32(0).i32(i + 1 < kDepth ? 1 : 0);
  w.zeros(4).i32(0).i32(0);
  auto reader =
      std::make_shared<US::EndianBinaryReader>(std::make_shared<gh::MemoryStream>(w.bytes), US::EndianType::BigEndian);
  US::AF af("f", reader);
  ASSERT_TRUE(af.valid) << af.parseError;
  const auto& members = af.ClassStructures.at(1).members;
  ASSERT_EQ(members.size(), static_cast<size_t>(kDepth));
  // Levels start at 0 below the root, so the deepest of the 100000 nodes is at 99999.
  EXPECT_EQ(members.back().Level, kDepth - 1);
}

}  // namespace
