// The C ABI of libreader.so, called directly.
#include "platform/reader/reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/ZipFixture.h"

namespace {

using gh::test::TempDir;
using gh::test::writeZip;

class ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writeZip(dir / "pkg.apk", {{"assets/cfg", "v1.2"},
                               {"assets/big.bin", std::string(100000, 'x') + "end"},
                               {"assets/empty", ""}});
    ASSERT_EQ(SetupAssetManager((dir / "pkg.apk").c_str()), 0);
  }
  TempDir dir;
};

TEST_F(ReaderTest, AnswersForEntriesOfThePackage) {
  struct Case {
    const char* name;
    int32_t exists;
    int32_t length;
  } cases[] = {{"assets/cfg", 1, 4}, {"assets/big.bin", 1, 100003}, {"assets/empty", 1, 0},
               {"assets/none", 0, -1}, {"cfg", 0, -1}, {"", 0, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(existsAsset(c.name), c.exists);
    EXPECT_EQ(getAssetLength(c.name), c.length);
  }
  EXPECT_EQ(existsAsset(nullptr), 0);
  EXPECT_EQ(getAssetLength(nullptr), -1);
}

TEST_F(ReaderTest, LoadsWholeEntriesAndOnlyTheRequestedPrefix) {
  std::vector<char> big(100003);
  ASSERT_EQ(loadAsset("assets/big.bin", big.data(), 100003), 100003);
  EXPECT_EQ(std::string(big.end() - 3, big.end()), "end");

  // Only the first `size` bytes are written; the byte after stays.
  char prefix[4] = {'-', '-', '-', '-'};
  ASSERT_EQ(loadAsset("assets/cfg", prefix, 3), 3);
  EXPECT_EQ(std::string(prefix, 4), "v1.-");

  // A size larger than the entry writes the entry and says how much.
  char larger[8] = {};
  EXPECT_EQ(loadAsset("assets/cfg", larger, 8), 4);
  EXPECT_EQ(loadAsset("assets/empty", nullptr, 0), 0);
}

TEST_F(ReaderTest, RefusesMissingEntriesAndBadArguments) {
  char out[4];
  EXPECT_EQ(loadAsset("assets/none", out, 4), -1);
  EXPECT_EQ(loadAsset(nullptr, out, 4), -1);
  EXPECT_EQ(loadAsset("assets/cfg", out, -1), -1);
  EXPECT_EQ(loadAsset("assets/cfg", nullptr, 4), -1);
}

TEST_F(ReaderTest, ReportsDamagedEntryData) {
  const std::string content(4096, 'q');
  writeZip(dir / "bad.apk", {{"assets/data", content}});
  // Flip bytes in the middle of the compressed data: the entry then fails to
  // inflate or its checksum does not match.
  std::fstream f(dir / "bad.apk", std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(30 + 11 + 8);  // past the local header and the name
  f.write("\xff\x00\xff\x00\xff\x00", 6);
  f.close();
  ASSERT_EQ(SetupAssetManager((dir / "bad.apk").c_str()), 0);
  std::vector<char> out(4096);
  EXPECT_EQ(loadAsset("assets/data", out.data(), 4096), -1);
}

// Entries of 5000 bytes whose package lies about them. A size the data
// cannot hold is refused before anyone allocates it; a lie the sizes do not
// give away shows when the entry is read to its end.
TEST_F(ReaderTest, LyingEntriesAreRefusedOrFailTheirRead) {
  using gh::test::ZipField;
  const std::string content(5000, 'a');
  struct Patch {
    ZipField field;
    uint32_t value;
  };
  struct Case {
    const char* name;
    int32_t method;
    std::vector<Patch> patches;
    int32_t length;  // what getAssetLength answers
  } cases[] = {
      {"2 GiB from a few deflated bytes", ZIP_CM_DEFLATE, {{ZipField::Size, 0x7ffffff0}}, -2},
      {"4 GiB, over 32 bits", ZIP_CM_DEFLATE, {{ZipField::Size, 0xfffffff0}}, -2},
      {"stored, more than its bytes", ZIP_CM_STORE, {{ZipField::Size, 5001}}, -2},
      {"2 GiB from compressed bytes past the archive", ZIP_CM_DEFLATE,
       {{ZipField::CompressedSize, 0x7fffffff}, {ZipField::Size, 0x7ffffff0}}, -2},
      {"bzip2, more than it holds", ZIP_CM_BZIP2, {{ZipField::Size, 0x7ffffff0}}, -2},
      {"a little more than it holds", ZIP_CM_DEFLATE, {{ZipField::Size, 6000}}, 6000},
      {"less than it holds", ZIP_CM_DEFLATE, {{ZipField::Size, 4000}}, 4000},
      {"bad checksum", ZIP_CM_DEFLATE, {{ZipField::Crc, 0x12345678}}, 5000},
      {"bad checksum, stored", ZIP_CM_STORE, {{ZipField::Crc, 0x12345678}}, 5000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string apk = dir / "lying.apk";
    writeZip(apk, {{"assets/good", "fine"}, {"assets/e", content, false, c.method}});
    for (const Patch& p : c.patches) gh::test::patchZipEntry(apk, "assets/e", p.field, p.value);
    ASSERT_EQ(SetupAssetManager(apk.c_str()), 0);
    EXPECT_EQ(existsAsset("assets/e"), 1);
    EXPECT_EQ(getAssetLength("assets/e"), c.length);
    std::vector<char> out(8000);
    EXPECT_EQ(loadAsset("assets/e", out.data(), c.length > 0 ? c.length : 5000), -1);
    // A prefix is only handed out once the whole entry proved sound.
    EXPECT_EQ(loadAsset("assets/e", out.data(), 10), -1);
    char good[4];
    EXPECT_EQ(loadAsset("assets/good", good, 4), 4);
  }
}

TEST_F(ReaderTest, SwitchesPackagesAndFindsNothingInANonZip) {
  writeZip(dir / "other.apk", {{"assets/other", "o"}});
  ASSERT_EQ(SetupAssetManager((dir / "other.apk").c_str()), 0);
  EXPECT_EQ(existsAsset("assets/other"), 1);
  EXPECT_EQ(existsAsset("assets/cfg"), 0);

  gh::test::writeFile(dir / "not.apk", "this is not a zip archive");
  EXPECT_EQ(SetupAssetManager((dir / "not.apk").c_str()), -1);
  EXPECT_EQ(existsAsset("assets/other"), 0);
  EXPECT_EQ(getAssetLength("assets/other"), -1);
  EXPECT_EQ(SetupAssetManager((dir / "missing.apk").c_str()), -1);
  EXPECT_EQ(SetupAssetManager(nullptr), -1);
}

}  // namespace
