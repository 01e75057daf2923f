/*
 * Checks the LZMA file and byte array functions from both sides: what they write is inspected byte
 * by byte and decoded again, and streams made by the encoder directly or by an external coder are
 * fed to them. Detection comes first in each path, since a compress call turns away input that
 * already has the file header and a decompress call turns away input without it. Such refusals are
 * logged and return normally, while unreadable input, damaged data and unwritable targets throw.
 * In the cases shown, neither kind may touch an output that already exists.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "boot/LZMA.h"
#include "boot/SevenZipHelper.h"
#include "platform/Log.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using SevenZip::Compression::LZMA::SevenZipHelper;

namespace {

class LzmaFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gh::Log::setSink(nullptr);
  }
  void TearDown() override { gh::Log::resetSink(); }
  std::string file(const std::string& name) const { return (dir_ / name).string(); }

  static void write(const std::string& path, const gh::Bytes& bytes) { gh::test::writeFile(path, bytes); }
  static gh::Bytes read(const std::string& path) { return gh::test::readBytes(path); }
  static gh::Bytes text(const std::string& s) { return gh::Bytes(s.begin(), s.end()); }

  // Declared before `dir_`, which is initialised from it.
  const gh::test::TempDir scratch_;
  const fs::path dir_ = scratch_.path();
};

// Gives the message of a runtime_error, or "" when the body returns normally. A missing exception
// thus fails the checks below, because nothing can be found in an empty string. Exceptions of
// other types pass through and fail the test.
template <typename F>
std::string errorOf(F body) {
  try {
    body();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

// Built once from 400 similar lines, so it packs well, with non-ASCII text in each so that the
// decoded strings also exercise UTF-8.
const std::string kScript = [] {
  std::string s;
  for (int i = 0; i < 400; ++i) s += "print('line " + std::to_string(i) + "') -- 注释\n";
  return s;
}();

}  // namespace

TEST_F(LzmaFileTest, CompressAndDecompressFileRoundTrip) {
  write(file("a.lua"), text(kScript));
  LZMA::CompressFileLZMA(file("a.lua"), file("a.lzma"));
  const gh::Bytes packed = read(file("a.lzma"));
  // The header of an LZMA file is 13 bytes: five of properties, then the unpacked size in eight.
  // The reads below rely on it.
  ASSERT_GE(packed.size(), 13u);
  // The last four bytes are the dictionary size, low byte first: 00 00 40 00 is 0x00400000, or 4
  // MiB, the same as 2^22 for `-d22` in the reference coder's call below.
  EXPECT_EQ(gh::Bytes(packed.begin(), packed.begin() + 5), (gh::Bytes{0x5D, 0x00, 0x00, 0x40, 0x00}));
  uint64_t size = 0;
  // Low byte first. Each byte is widened before the shift, which goes up to 56 bits and would
  // overflow an int.
  for (int i = 0; i < 8; ++i) size |= uint64_t(packed[5 + i]) << (8 * i);
  EXPECT_EQ(size, kScript.size());
  EXPECT_TRUE(LZMA::isCompress(file("a.lzma")));
  EXPECT_FALSE(LZMA::isCompress(file("a.lua")));

  // An existing longer output is replaced, not overwritten in place.
  write(file("back.lua"), gh::Bytes(kScript.size() * 2, 'z'));
  LZMA::DecompressFileLZMA(file("a.lzma"), file("back.lua"));
  EXPECT_EQ(read(file("back.lua")), text(kScript));
  // No temporary file may remain beside the output after success.
  EXPECT_FALSE(fs::exists(file("back.lua.partial")));
}

// A refusal is neither an exception nor an error entry: it is logged as an ordinary message, and
// the caller can only notice it by the output that did not change.
TEST_F(LzmaFileTest, RefusedCallsLogAndLeaveTheOutputAlone) {
  gh::LogCapture log;
  write(file("packed"), gh::lzma::encode(text(kScript), gh::lzma::kFileProfile));
  write(file("out"), text("keep"));
  LZMA::CompressFileLZMA(file("packed"), file("out"));
  EXPECT_TRUE(log.contains(gh::LogType::Log, file("packed") + " 文件已经压缩过了"));
  EXPECT_EQ(read(file("out")), text("keep"));

  write(file("plain"), text(kScript));
  LZMA::DecompressFileLZMA(file("plain"), file("new"));
  EXPECT_TRUE(log.contains(gh::LogType::Log, file("plain") + " 不是压缩文件"));
  EXPECT_FALSE(fs::exists(file("new")));

  // An in-memory profile stream is not a compressed file for `LZMA`.
  write(file("mem"), *SevenZipHelper::Compress(gh::makeByteArray(text(kScript))));
  LZMA::DecompressFileLZMA(file("mem"), file("new"));
  EXPECT_FALSE(fs::exists(file("new")));
}

// In contrast to a refusal, these throw, and the message names the cause or the path.
TEST_F(LzmaFileTest, FailuresAreErrorsAndKeepTheOutput) {
  EXPECT_NE(errorOf([&] { LZMA::CompressFileLZMA(file("missing"), file("out")); }).find("no such file"),
            std::string::npos);
  EXPECT_NE(errorOf([&] { LZMA::isCompress(file("missing")); }).find(file("missing")), std::string::npos);
  EXPECT_NE(errorOf([&] { LZMA::isCompress(dir_.string()); }).find("not a regular file"), std::string::npos);

  gh::Bytes damaged = gh::lzma::encode(text(kScript), gh::lzma::kFileProfile);
  // Cutting the stream in half keeps its header, so it still passes detection and the failure
  // comes only while decoding, when the output could already have been harmed.
  damaged.resize(damaged.size() / 2);
  write(file("damaged"), damaged);
  write(file("out"), text("keep"));
  EXPECT_NE(errorOf([&] { LZMA::DecompressFileLZMA(file("damaged"), file("out")); }), "");
  EXPECT_EQ(read(file("out")), text("keep"));

  write(file("in"), text(kScript));
  EXPECT_NE(errorOf([&] { LZMA::CompressFileLZMA(file("in"), file("no/such/dir/out")); }).find("cannot create"),
            std::string::npos);
}

// The five leading bytes decide alone: the third case has nothing after them and still counts. The
// in-memory header differs from it in the fourth byte only, 0x80 for 0x40, and four bytes are too
// few.
TEST_F(LzmaFileTest, DetectionNeedsTheFileHeader) {
  const struct {
    const char* name;
    gh::ByteArray bytes;
    bool expected;
  } cases[] = {
      {"missing", nullptr, false},
      {"4 bytes", gh::makeByteArray(gh::Bytes{0x5D, 0, 0, 0x40}), false},
      {"file header", gh::makeByteArray(gh::Bytes{0x5D, 0, 0, 0x40, 0}), true},
      {"in-memory header", gh::makeByteArray(gh::Bytes{0x5D, 0, 0, 0x80, 0}), false},
  };
  for (const auto& c : cases) EXPECT_EQ(LZMA::isCompress(c.bytes), c.expected) << c.name;

  write(file("four"), gh::Bytes{0x5D, 0, 0, 0x40});
  EXPECT_FALSE(LZMA::isCompress(file("four")));
}

// Input without the file header is passed through rather than refused, so callers can hand over
// packed and plain scripts alike. Null gives null, or an empty string.
TEST_F(LzmaFileTest, DecompressBytesAndString) {
  const gh::ByteArray plain = gh::makeByteArray(text(kScript));
  EXPECT_EQ(LZMA::DecompressBytes(plain), plain);  // the same array, unchanged
  EXPECT_EQ(LZMA::DecompressString(plain), kScript);
  EXPECT_EQ(LZMA::DecompressBytes(nullptr), nullptr);
  EXPECT_EQ(LZMA::DecompressString(nullptr), "");

  const gh::ByteArray packed = gh::makeByteArray(gh::lzma::encode(text(kScript), gh::lzma::kFileProfile));
  // Dereferenced to compare contents; comparing the handles, as above, would ask for the same
  // array.
  EXPECT_EQ(*LZMA::DecompressBytes(packed), text(kScript));
  EXPECT_EQ(LZMA::DecompressString(packed), kScript);

  // UTF-8 decoding: an invalid byte becomes U+FFFD.
  const gh::Bytes broken = {'a', 0xFF, 'b'};
  EXPECT_EQ(LZMA::DecompressString(gh::makeByteArray(broken)), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(LZMA::DecompressString(gh::makeByteArray(gh::lzma::encode(broken, gh::lzma::kFileProfile))),
            "a\xEF\xBF\xBD" "b");
}

// A round trip through our own coder could hide an error made the same way in both directions, so
// each direction is paired with the external program here. Without that program the test is
// skipped.
TEST_F(LzmaFileTest, ReferenceCoderAgrees) {
  if (std::system("command -v lzma_alone >/dev/null 2>&1") != 0) GTEST_SKIP() << "lzma_alone is not installed";
  write(file("in"), text(kScript));
  ASSERT_EQ(std::system(("lzma_alone e " + file("in") + " " + file("ref") + " -d22 -fb32 >/dev/null 2>&1").c_str()),
            0);
  EXPECT_TRUE(LZMA::isCompress(file("ref")));
  LZMA::DecompressFileLZMA(file("ref"), file("ref.out"));
  EXPECT_EQ(read(file("ref.out")), text(kScript));

  LZMA::CompressFileLZMA(file("in"), file("ours"));
  ASSERT_EQ(std::system(("lzma_alone d " + file("ours") + " " + file("ours.out") + " >/dev/null 2>&1").c_str()), 0);
  EXPECT_EQ(read(file("ours.out")), text(kScript));
}
