#include "boot/SevenZipHelper.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "support/Files.h"
#include "support/TempDir.h"

using SevenZip::Compression::LZMA::CoderPropID;
using SevenZip::Compression::LZMA::SevenZipHelper;

namespace {

gh::ByteArray arrayOf(const std::string& text) { return gh::makeByteArray(gh::Bytes(text.begin(), text.end())); }

// Produces numbered functions that repeat in shape but differ in detail, then cuts the text at
// exactly the requested size, possibly in the middle of a line.
gh::Bytes scriptLikeText(size_t size) {
  std::string text;
  for (int i = 0; text.size() < size; ++i)
    text += "local function f" + std::to_string(i) + "(a, b)\n  return a * " + std::to_string(i % 97) + " + b\nend\n";
  text.resize(size);
  return gh::Bytes(text.begin(), text.end());
}

// The C++ standard fixes the output of mt19937 for a given seed, so a failing case can be repeated
// with the same bytes.
gh::Bytes randomBytes(size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  gh::Bytes bytes(size);
  for (auto& b : bytes) b = static_cast<uint8_t>(rng());
  return bytes;
}

// The error text of `body`, or "" when it did not throw.
template <typename F>
std::string errorOf(F body) {
  // Only std::runtime_error is turned into text. Another type, such as std::bad_alloc, passes
  // through and fails the test.
  try {
    body();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

using gh::test::readBytes;
using gh::test::TempDir;
using gh::test::writeFile;

// The shell's "command -v" exits with 0 when the program is found on the path.
bool haveLzmaAlone() { return std::system("command -v lzma_alone >/dev/null 2>&1") == 0; }

}  // namespace

// propIDs and properties are parallel arrays: the value at an index belongs to the id at the same
// index, so DictionarySize pairs with 8388608 and EndMarker with false. Reordering one without the
// other would assign values to the wrong settings.
TEST(SevenZipHelperProfile, ConstantsDescribeTheInMemoryProfile) {
  EXPECT_EQ(SevenZipHelper::dictionary, 8388608);
  EXPECT_FALSE(SevenZipHelper::eos);
  const std::array<CoderPropID, 8> ids = {CoderPropID::DictionarySize, CoderPropID::PosStateBits,
                                          CoderPropID::LitContextBits, CoderPropID::LitPosBits,
                                          CoderPropID::Algorithm,      CoderPropID::NumFastBytes,
                                          CoderPropID::MatchFinder,    CoderPropID::EndMarker};
  EXPECT_EQ(SevenZipHelper::propIDs, ids);
  using V = SevenZipHelper::PropertyValue;
  const std::array<V, 8> values = {V(8388608), V(2), V(3), V(0), V(2), V(128), V(std::string("bt4")), V(false)};
  EXPECT_EQ(SevenZipHelper::properties, values);
}

// The length 0x0102 has two different bytes, so the expected 02 01 proves the byte order. The
// first byte packs the three bit counts as (posState * 5 + litPos) * 9 + litContext: (2 * 5 + 0) *
// 9 + 3 = 93, or 0x5D.
TEST(SevenZipHelperCompress, WritesHeaderAndLittleEndianSize) {
  const gh::ByteArray out = SevenZipHelper::Compress(gh::makeByteArray(gh::Bytes(0x0102, 'x')));
  ASSERT_GE(out->size(), 13u);
  const gh::Bytes head(out->begin(), out->begin() + 13);
  EXPECT_EQ(head, (gh::Bytes{0x5D, 0x00, 0x00, 0x80, 0x00, 0x02, 0x01, 0, 0, 0, 0, 0, 0}));
}

TEST(SevenZipHelperCompress, EmptyInputGivesSizeZeroAndDecodesToEmpty) {
  const gh::ByteArray out = SevenZipHelper::Compress(gh::makeByteArray());
  // Even with no input the coder writes some bytes of its own after the 13-byte header.
  ASSERT_GT(out->size(), 13u);
  EXPECT_TRUE(std::all_of(out->begin() + 5, out->begin() + 13, [](uint8_t b) { return b == 0; }));
  EXPECT_TRUE(SevenZipHelper::Decompress(out)->empty());
  // A missing array compresses like an empty one.
  EXPECT_EQ(*SevenZipHelper::Compress(nullptr), *out);
}

// Runs each input through four ways of decoding: array, memory region, stream with a size field,
// and stream whose size is passed as an argument. Random bytes leave hardly any repeats to use,
// and the run of zeros gives very long ones.
TEST(SevenZipHelperRoundTrip, EveryDecodingFormGivesTheInputBack) {
  const struct {
    const char* name;
    gh::Bytes input;
  } cases[] = {
      {"one byte", {42}},
      {"script text", scriptLikeText(200000)},
      {"incompressible", randomBytes(70000, 7)},
      {"long run", gh::Bytes(300000, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gh::ByteArray packed = SevenZipHelper::Compress(gh::makeByteArray(c.input));
    EXPECT_EQ(*SevenZipHelper::Decompress(packed), c.input);

    MemoryRegionStream region(packed->data(), static_cast<int64_t>(packed->size()));
    // Starting at the end shows that the region is rewound before decoding. It is also left at 0
    // afterwards, unlike the stream below, which ends up behind the data it consumed.
    region.setPosition(region.Length());
    EXPECT_EQ(*SevenZipHelper::Decompress(region), c.input);
    EXPECT_EQ(region.Position(), 0);

    gh::MemoryStream sized(*packed);
    // A wrong start position must not matter here either. The output stream comes back at position
    // 0, ready to be read.
    sized.setPosition(3);
    auto out = SevenZipHelper::StreamDecompress(sized);
    EXPECT_EQ(out->buffer(), c.input);
    EXPECT_EQ(out->Position(), 0);
    EXPECT_EQ(sized.Position(), sized.Length());

    // Joins bytes 0 to 4 with everything from byte 13 on, which drops the eight size bytes. The
    // decoder then depends on the size given in the call.
    gh::Bytes unsized(packed->begin(), packed->begin() + 5);
    unsized.insert(unsized.end(), packed->begin() + 13, packed->end());
    gh::MemoryStream block(unsized);
    out = SevenZipHelper::StreamDecompress(block, static_cast<int64_t>(c.input.size()));
    EXPECT_EQ(out->buffer(), c.input);
    EXPECT_EQ(out->Position(), 0);
  }
}

// Decoding takes its dictionary size from the stream's own header, so the 4194304-byte profile
// works although isCompress says no. That test identifies one profile, not LZMA data in general.
TEST(SevenZipHelperRoundTrip, FileProfileStreamsDecodeToo) {
  const gh::Bytes input = scriptLikeText(5000);
  const gh::ByteArray packed = gh::makeByteArray(gh::lzma::encode(input, gh::lzma::kFileProfile));
  EXPECT_EQ(gh::Bytes(packed->begin(), packed->begin() + 5), (gh::Bytes{0x5D, 0x00, 0x00, 0x40, 0x00}));
  EXPECT_FALSE(SevenZipHelper::isCompress(packed));
  EXPECT_EQ(*SevenZipHelper::Decompress(packed), input);
}

// The decoder stops exactly where the packed data ends, so whatever follows in the same stream can
// be read next. Consuming even one byte more would break that.
TEST(SevenZipHelperRoundTrip, TrailingBytesAfterTheDataAreNotConsumed) {
  const gh::Bytes input = scriptLikeText(1000);
  gh::Bytes packed = *SevenZipHelper::Compress(gh::makeByteArray(input));
  const size_t streamLength = packed.size();
  packed.insert(packed.end(), {1, 2, 3});
  gh::MemoryStream in(packed);
  EXPECT_EQ(SevenZipHelper::StreamDecompress(in)->buffer(), input);
  EXPECT_EQ(in.Position(), static_cast<int64_t>(streamLength));
}

TEST(SevenZipHelperErrors, DamagedOrShortInputIsAnError) {
  const gh::Bytes good = *SevenZipHelper::Compress(gh::makeByteArray(scriptLikeText(20000)));
  // Overwrites bytes 5 to 12 with the size, lowest byte first, and leaves the properties and the
  // coded data as they were.
  auto withSize = [&](uint64_t size) {
    gh::Bytes b = good;
    for (int i = 0; i < 8; ++i) b[5 + i] = static_cast<uint8_t>(size >> (8 * i));
    return b;
  };
  gh::Bytes badProperties = good;
  // The largest legal value is (4 * 5 + 4) * 9 + 8 = 224, so 0xE1, which is 225, is the first one
  // with no meaning.
  badProperties[0] = 0xE1;
  gh::Bytes lcTooLarge = good;
  // The byte 8 splits into 8 literal context bits and zero for the other two. That is well formed
  // but more than this decoder accepts, hence "unsupported" and not "invalid".
  lcTooLarge[0] = 8;  // lc 8
  gh::Bytes hostileSize(100, 0);
  std::copy(good.begin(), good.begin() + 5, hostileSize.begin());
  hostileSize[5 + 5] = 0x01;  // 2^40
  gh::Bytes flipped = good;
  // Starts behind the 13 header bytes, so the header still passes and the error has to come from
  // decoding the data.
  for (size_t i = 20; i < flipped.size(); i += 7) flipped[i] ^= 0x5A;

  // Each row holds a part of the expected message. Forty times the packed length passes the check
  // on the declared size and fails later, when the data runs out, whereas 2^40 is refused by that
  // check. A size of -1 means unknown and needs an end marker to stop at.
  const struct {
    const char* name;
    gh::Bytes input;
    std::string error;
  } cases[] = {
      {"4 bytes", {0x5D, 0, 0, 0x80}, "input .lzma is too short"},
      {"10 bytes", {0x5D, 0, 0, 0x80, 0, 1, 2, 3, 4, 5}, "Can't Read 1"},
      {"invalid properties byte", badProperties, "invalid properties byte 0xE1"},
      {"lc above 4", lcTooLarge, "unsupported properties byte 0x08"},
      {"truncated data", gh::Bytes(good.begin(), good.begin() + good.size() / 2), "ends"},
      {"size larger than the data", withSize(good.size() * 40), "ends"},
      {"2^40 declared in 100 bytes", hostileSize, "declared size 1099511627776"},
      {"negative size", withSize(uint64_t(-5)), "negative uncompressed size -5"},
      {"unknown size without end marker", withSize(uint64_t(-1)), "LZMA:"},
      {"flipped bits", flipped, "LZMA:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string error = errorOf([&] { SevenZipHelper::Decompress(gh::makeByteArray(c.input)); });
    // If nothing was thrown, error is empty and the search for the expected part fails, so a
    // missing exception is noticed too.
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    gh::MemoryStream stream(c.input);
    // The array and stream forms must report the same message, word for word.
    EXPECT_EQ(errorOf([&] { SevenZipHelper::StreamDecompress(stream); }), error);
  }
  // A null array counts as too short when decoding, although Compress accepts null as empty input.
  EXPECT_EQ(errorOf([] { SevenZipHelper::Decompress(gh::ByteArray()); }), "input .lzma is too short");
}

// The size argument goes through the same limit as a size read from a header. A size of zero needs
// no coded data at all, so five header bytes are enough.
TEST(SevenZipHelperErrors, UnsizedFormChecksHeaderAndSize) {
  gh::MemoryStream shortStream(gh::Bytes{0x5D, 0, 0});
  EXPECT_EQ(errorOf([&] { SevenZipHelper::StreamDecompress(shortStream, 10); }), "input .lzma is too short");
  gh::MemoryStream headerOnly(gh::Bytes{0x5D, 0, 0, 0x80, 0});
  EXPECT_NE(errorOf([&] { SevenZipHelper::StreamDecompress(headerOnly, int64_t(1) << 40); }).find("declared size"),
            std::string::npos);
  // The stream was already read by the failed call above; decoding begins again at its start.
  EXPECT_TRUE(SevenZipHelper::StreamDecompress(headerOnly, 0)->buffer().empty());
}

// Five matching bytes are sufficient, even with nothing behind them, and four are not. The two
// profiles differ only at index 3, 0x80 against 0x40.
TEST(SevenZipHelperDetect, ByteArrayNeedsTheInMemoryHeader) {
  const struct {
    const char* name;
    gh::ByteArray bytes;
    bool expected;
  } cases[] = {
      {"missing", nullptr, false},
      {"4 bytes", gh::makeByteArray(gh::Bytes{0x5D, 0, 0, 0x80}), false},
      {"in-memory header", gh::makeByteArray(gh::Bytes{0x5D, 0, 0, 0x80, 0}), true},
      {"file header", gh::makeByteArray(gh::Bytes{0x5D, 0, 0, 0x40, 0, 9, 9}), false},
      {"text", arrayOf("print('hi')"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(SevenZipHelper::isCompress(c.bytes), c.expected) << c.name;
}

// Rewinding depends on length, not on the answer: the plain five-byte text is moved to 0 although
// the result is false. Four bytes can't hold the header, so that stream keeps its position. A null
// pointer is answered with false.
TEST(SevenZipHelperDetect, RegionStreamIsRewoundOnlyWhenLongEnough) {
  uint8_t packed[] = {0x5D, 0, 0, 0x80, 0, 7};
  MemoryRegionStream longer(packed, sizeof packed);
  longer.setPosition(6);
  EXPECT_TRUE(SevenZipHelper::isCompress(&longer));
  EXPECT_EQ(longer.Position(), 0);

  uint8_t text[] = {'a', 'b', 'c', 'd', 'e'};
  MemoryRegionStream plain(text, sizeof text);
  plain.setPosition(5);
  EXPECT_FALSE(SevenZipHelper::isCompress(&plain));
  EXPECT_EQ(plain.Position(), 0);

  MemoryRegionStream four(packed, 4);
  four.setPosition(4);
  EXPECT_FALSE(SevenZipHelper::isCompress(&four));
  EXPECT_EQ(four.Position(), 4);

  EXPECT_FALSE(SevenZipHelper::isCompress(static_cast<MemoryRegionStream*>(nullptr)));
}

// Streams of the reference encoder and decoder (Debian's lzma-alone).
TEST(SevenZipHelperInterop, ReferenceCoderAgrees) {
  if (!haveLzmaAlone()) GTEST_SKIP() << "lzma_alone is not installed";
  TempDir dir;
  const gh::Bytes input = scriptLikeText(100000);
  writeFile(dir.file("in"), input);
  const std::string quiet = " >/dev/null 2>&1";

  ASSERT_EQ(std::system(("lzma_alone e " + dir.file("in") + " " + dir.file("mem") +
                         " -d23 -fb128 -mfbt4 -lc3 -lp0 -pb2" + quiet).c_str()), 0);
  const gh::ByteArray reference = gh::makeByteArray(readBytes(dir.file("mem")));
  EXPECT_TRUE(SevenZipHelper::isCompress(reference));
  EXPECT_EQ(*SevenZipHelper::Decompress(reference), input);

  // With an end marker after the known size, and with unknown size (-1).
  ASSERT_EQ(std::system(("lzma_alone e " + dir.file("in") + " " + dir.file("eos") + " -d23 -eos" + quiet).c_str()), 0);
  EXPECT_EQ(*SevenZipHelper::Decompress(gh::makeByteArray(readBytes(dir.file("eos")))), input);
  ASSERT_EQ(std::system(("lzma_alone e -si -so -d23 < " + dir.file("in") + " > " + dir.file("piped") + " 2>/dev/null")
                            .c_str()), 0);
  const gh::Bytes piped = readBytes(dir.file("piped"));
  ASSERT_GE(piped.size(), 13u);
  EXPECT_TRUE(std::all_of(piped.begin() + 5, piped.begin() + 13, [](uint8_t b) { return b == 0xFF; }));
  EXPECT_EQ(*SevenZipHelper::Decompress(gh::makeByteArray(piped)), input);

  writeFile(dir.file("ours"), *SevenZipHelper::Compress(gh::makeByteArray(input)));
  ASSERT_EQ(std::system(("lzma_alone d " + dir.file("ours") + " " + dir.file("back") + quiet).c_str()), 0);
  EXPECT_EQ(readBytes(dir.file("back")), input);
}
