/*
 * Checks the reader against small byte arrays held in memory, with the expected values written out
 * by hand. Each reader comes from the helper below, so no position or byte order carries over
 * between tests. Within a test the position does carry over, so calls must stay in the order of
 * the bytes they consume.
 */
#include "decode/EndianBinaryReader.h"

#include <gtest/gtest.h>

#include "decode/DecodeError.h"

using US::EndianBinaryReader;
using US::EndianType;

namespace {

EndianBinaryReader readerOn(gh::Bytes bytes, EndianType endian = EndianType::BigEndian) {
  return EndianBinaryReader(std::make_shared<gh::MemoryStream>(std::move(bytes)), endian);
}

TEST(EndianBinaryReader, NumbersFollowTheByteOrderOfEachRead) {
  auto r = readerOn({0x00, 0x00, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x2A});
  EXPECT_EQ(r.ReadInt32(), 42);
  // The byte order is looked up at the read, not fixed at construction: the same bytes 00 00 00 2A
  // now give 0x2A000000, which is 704643072.
  r.endian = EndianType::LittleEndian;
  EXPECT_EQ(r.ReadInt32(), 704643072);

  // Any value other than BigEndian reads little-endian.
  auto odd = readerOn({0x01, 0x02}, static_cast<EndianType>(7));
  EXPECT_EQ(odd.ReadUInt16(), 0x0201);
}

TEST(EndianBinaryReader, EveryWidthAndSignedness) {
  // The bytes lie in the order of the reads below; the final 0x02 shows that a boolean need not be
  // stored as 1 to be true.
  auto r = readerOn({0xFF, 0xFE, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFE, 0x80, 0, 0, 0, 0, 0, 0, 1,
                     0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 0x40, 0x49, 0x0F, 0xDB, 0x80, 0x7F, 0x02});
  EXPECT_EQ(r.ReadInt16(), -2);
  EXPECT_EQ(r.ReadUInt16(), 0xFFFE);
  EXPECT_EQ(r.ReadInt32(), -2);
  EXPECT_EQ(r.ReadUInt64(), 0x8000000000000001ull);
  EXPECT_EQ(r.ReadDouble(), 1.0);
  EXPECT_FLOAT_EQ(r.ReadSingle(), 3.14159274f);
  EXPECT_EQ(r.ReadSByte(), -128);
  EXPECT_EQ(r.ReadByte(), 0x7F);
  EXPECT_TRUE(r.ReadBoolean());

  auto le = readerOn({0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, EndianType::LittleEndian);
  EXPECT_EQ(le.ReadInt64(), -2);
}

TEST(EndianBinaryReader, AlignStreamMovesToTheNextMultipleOfFour) {
  // Only the position counts, not the length: 5 lies beyond this 4-byte stream and still moves on
  // by 3 to reach 8.
  const struct { int64_t from, to; } cases[] = {{0, 0}, {4, 4}, {8, 8}, {5, 8}, {7, 8}, {1, 4}};
  for (const auto& c : cases) {
    auto r = readerOn(gh::Bytes(4));
    r.setPosition(c.from);
    r.AlignStream(4);
    EXPECT_EQ(r.Position(), c.to) << "from " << c.from;
  }
}

TEST(EndianBinaryReader, ReadAlignedStringRefusesLengthsThatReachTheEnd) {
  auto r = readerOn({'a', 'b', 'c', 0, 'x', 'y', 'z'});
  // 3 is less than the 7 bytes left, so the text is read, and alignment then takes the position
  // from 3 to 4.
  EXPECT_EQ(r.ReadAlignedString(3), "abc");
  EXPECT_EQ(r.Position(), 4);
  // Exactly 3 bytes remain: refused without moving.
  EXPECT_EQ(r.ReadAlignedString(3), "");
  EXPECT_EQ(r.Position(), 4);
  for (int32_t length : {0, -5}) {
    EXPECT_EQ(r.ReadAlignedString(length), "");
    EXPECT_EQ(r.Position(), 4);
  }
}

TEST(EndianBinaryReader, StringsReplaceInvalidUtf8) {
  auto r = readerOn({'a', 0xFF, 'b', 0xE2, 0x82, 0, 0xC3, 0xBA, 0, 9});
  // The literal is split because b is a hex digit and would otherwise be taken into the escape
  // before it.
  EXPECT_EQ(r.ReadAlignedString(3), "a\xEF\xBF\xBD" "b");
  // Alignment left the position at 4, so it is set back to take in E2; the cut-off sequence E2 82
  // gives one replacement character, not two.
  r.setPosition(3);
  EXPECT_EQ(r.ReadStringToNull(), "\xEF\xBF\xBD");
  EXPECT_EQ(r.ReadStringToNull(), "\xC3\xBA");
}

TEST(EndianBinaryReader, ReadStringToNullStopsAtTheEnd) {
  auto r = readerOn({'h', 'i', 0, 0, 'z'});
  EXPECT_EQ(r.ReadStringToNull(), "hi");
  EXPECT_EQ(r.ReadStringToNull(), "");
  EXPECT_EQ(r.Position(), 4);
  EXPECT_EQ(r.ReadStringToNull(), "z");
  EXPECT_EQ(r.Position(), 5);
  // At position 5, the very end, the result is empty; beyond it, at 9, the same call throws.
  EXPECT_EQ(r.ReadStringToNull(), "");
  r.setPosition(9);
  EXPECT_THROW(r.ReadStringToNull(), US::DecodeError);
}

TEST(EndianBinaryReader, ReadsPastTheEndFailWithThePosition) {
  auto r = readerOn({1, 2, 3});
  try {
    r.ReadInt32();
    FAIL() << "no error";
  } catch (const US::DecodeError& e) {
    EXPECT_NE(std::string(e.what()).find("ReadInt32 needs 4 byte(s) at position 0"), std::string::npos) << e.what();
  }
  r.setPosition(100);  // allowed; the read there fails
  EXPECT_THROW(r.ReadByte(), US::DecodeError);
  EXPECT_THROW(r.setPosition(-1), US::DecodeError);
}

TEST(EndianBinaryReader, ReadBytesReturnsWhatRemains) {
  auto r = readerOn({1, 2, 3, 4});
  r.setPosition(2);
  EXPECT_EQ(r.ReadBytes(10), (gh::Bytes{3, 4}));
  EXPECT_EQ(r.ReadBytes(10), gh::Bytes{});
  EXPECT_THROW(r.ReadBytes(-1), US::DecodeError);
  r.setPosition(1);
  r.SkipBytes(2);
  EXPECT_EQ(r.Position(), 3);
  r.SkipBytes(100);
  EXPECT_EQ(r.Position(), 4);
}

}  // namespace
