/*
 * Builds flat type trees and hand-encoded little-endian bytes, walks them together with
 * ReadClassStruct, and checks the nested dictionaries that come out and the offset where reading
 * stopped. A tree is a list in parent-first order, where Level gives the depth and so decides
 * which nodes belong to which parent. The walk also writes alignment marks into that list, so the
 * member list is shared, mutable state between a test and the walker. Later tests bound the cost
 * of deep or huge trees, and the last one reaches the walker through a parsed serialized file.
 */
#include "decode/Describe.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "decode/DecodeError.h"
#include "support/AssetWriter.h"

using gh::Bytes;
using gh::fixtures::ByteWriter;
using US::ClassMember;
using US::DictionaryRef;
using US::ObjectDictionary;
using US::ObjectValue;

namespace {

// Makes one node of the flat tree. Level is the depth, with 0 for a top-level field, and a flag of
// 0x4000 asks for alignment to four bytes once the node has been read.
ClassMember m(int32_t level, std::string type, std::string name, int32_t flag = 0) {
  ClassMember member;
  member.Level = level;
  member.Type = std::move(type);
  member.Name = std::move(name);
  member.Flag = flag;
  return member;
}

// Outcome of one complete walk: the dictionary it filled and the reader position after the last
// byte consumed.
struct Read {
  ObjectDictionary top;
  int64_t end = 0;
};

// Takes the members by mutable reference because the walk sets alignBefore on them, which some
// tests inspect afterwards. If the walk throws, the partly filled dictionary is lost with the
// local result, so tests of failing input call ReadClassStruct themselves.
Read readWith(std::vector<ClassMember>& members, const Bytes& bytes) {
  US::EndianBinaryReader reader(std::make_shared<gh::MemoryStream>(bytes), US::EndianType::LittleEndian);
  Read r;
  US::Describe::ReadClassStruct(r.top, members, reader);
  r.end = reader.Position();
  return r;
}

// Steps one level down. The returned reference points into the tree owned by the outer dictionary,
// so the Read it came from must stay alive while it is used.
const ObjectDictionary& dict(const ObjectDictionary& d, const std::string& key) {
  const ObjectValue* v = d.find(key);
  // An absent key and a key holding a plain value both throw, so a misplaced field fails the test
  // instead of dereferencing null.
  if (!v || !std::holds_alternative<DictionaryRef>(*v)) throw std::runtime_error("no dictionary under " + key);
  return *std::get<DictionaryRef>(*v);
}

// Checks the stored type as well as the value: std::get throws when the variant holds another
// alternative, so an int32_t stored where int16_t is expected fails even if the numbers agree.
template <class T>
T value(const ObjectDictionary& d, const std::string& key) {
  const ObjectValue* v = d.find(key);
  if (!v) throw std::runtime_error("no key " + key);
  return std::get<T>(*v);
}

// Lists the keys in iteration order. The tests compare this with the order in which fields were
// read, so a dictionary that sorted its keys would fail them.
std::vector<std::string> keys(const ObjectDictionary& d) {
  std::vector<std::string> out;
  for (const auto& [k, v] : d) out.push_back(k);
  return out;
}

// The string's Array, size and data nodes describe its encoding; the string reader consumes that
// whole subtree, so none of them may turn up as keys.
TEST(DescribeTest, StringThenRect) {
  std::vector<ClassMember> members = {m(0, "string", "m_Name"), m(1, "Array", "Array"), m(2, "int", "size"),
                                      m(2, "char", "data"),     m(0, "Rectf", "m_Rect"), m(1, "float", "x"),
                                      m(1, "float", "y"),       m(1, "float", "width"), m(1, "float", "height")};
  ByteWriter w(false);
  // The string takes a 4-byte length, 5 characters and 3 bytes of padding, which puts the first
  // float at offset 12. The 8 zeros at the end belong to no member and must stay unread.
  w.alignedString("hello").f32(1).f32(2).f32(3).f32(4).zeros(8);
  const Read r = readWith(members, w.bytes);
  EXPECT_EQ(value<std::string>(r.top, "m_Name"), "hello");
  const ObjectDictionary& rect = dict(r.top, "m_Rect");
  EXPECT_EQ(keys(rect), (std::vector<std::string>{"x", "y", "width", "height"}));
  EXPECT_EQ(value<float>(rect, "height"), 4.0f);
  // 4 for the length, 8 for the padded text and 16 for the floats give 28, although the buffer
  // holds 36 bytes.
  EXPECT_EQ(r.end, 4 + 8 + 16);
  EXPECT_EQ(keys(r.top), (std::vector<std::string>{"m_Name", "m_Rect"}));
}

// Pins where each field is stored, which is not always under its parent in the tree. A compound
// becomes the current dictionary, and stepping back to a shallower level after a plain field
// returns to the top rather than to the parent.
TEST(DescribeTest, PlacementFollowsTheCurrentDictionaryRule) {
  {
    SCOPED_TRACE("a sibling after a nested field lands at the top");
    std::vector<ClassMember> members = {m(0, "Vector2f", "a"), m(1, "float", "x"), m(1, "float", "y"), m(0, "int", "b")};
    const Read r = readWith(members, ByteWriter(false).f32(1).f32(2).i32(3).bytes);
    EXPECT_EQ(keys(r.top), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(keys(dict(r.top, "a")), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(value<int32_t>(r.top, "b"), 3);
  }
  {
    SCOPED_TRACE("d after a depth-2 field goes to the top, not into a");
    // By level, d is a child of a. After c at level 2 the walk steps back to level 1, the current
    // dictionary becomes the top one, and d is stored beside a.
    std::vector<ClassMember> members = {m(0, "A", "a"), m(1, "B", "b"), m(2, "int", "c"), m(1, "int", "d")};
    const Read r = readWith(members, ByteWriter(false).i32(1).i32(2).bytes);
    EXPECT_EQ(keys(r.top), (std::vector<std::string>{"a", "d"}));
    EXPECT_EQ(keys(dict(r.top, "a")), (std::vector<std::string>{"b"}));
    EXPECT_EQ(value<int32_t>(dict(dict(r.top, "a"), "b"), "c"), 1);
  }
  {
    SCOPED_TRACE("two compound siblings in a row nest the second in the first");
    // The compound a has no fields, so no plain field ends it before b arrives. It is still
    // current, which puts b inside a, and then c inside b.
    std::vector<ClassMember> members = {m(0, "A", "a"), m(0, "B", "b"), m(0, "int", "c")};
    const Read r = readWith(members, ByteWriter(false).i32(5).bytes);
    EXPECT_EQ(keys(r.top), (std::vector<std::string>{"a"}));
    EXPECT_EQ(value<int32_t>(dict(dict(r.top, "a"), "b"), "c"), 5);
  }
}

// An array does not become a list: each element is stored under the same key and replaces the one
// before it.
TEST(DescribeTest, ArraysKeepTheLastElement) {
  std::vector<ClassMember> members = {m(0, "vector", "m_List"), m(1, "Array", "Array"), m(2, "int", "size"),
                                      m(2, "int", "data")};
  // The count 3 is followed by 7, 8 and 9, so 9 remains. The extra -1 is a guard: reading one
  // element too many would store it and move the end from 16 to 20.
  const Read r = readWith(members, ByteWriter(false).i32(3).i32(7).i32(8).i32(9).i32(-1).bytes);
  EXPECT_EQ(value<int32_t>(dict(dict(r.top, "m_List"), "Array"), "data"), 9);
  EXPECT_EQ(r.end, 16);

  // An empty array leaves an empty dictionary; the sibling after it is read.
  std::vector<ClassMember> again = {m(0, "vector", "v"), m(1, "Array", "Array"), m(2, "int", "size"),
                                    m(2, "int", "data"), m(0, "int", "after")};
  // With a count of 0 the element nodes must be skipped in the tree without reading anything.
  // Otherwise 42 would be taken as an element and the sibling would run out of data.
  const Read empty = readWith(again, ByteWriter(false).i32(0).i32(42).bytes);
  EXPECT_TRUE(dict(dict(empty.top, "v"), "Array").empty());
  EXPECT_EQ(value<int32_t>(empty.top, "after"), 42);
}

// The element nodes of the outer array are walked once per element, and each pass meets an inner
// array with a count of its own.
TEST(DescribeTest, NestedArraysOfStructs) {
  std::vector<ClassMember> members = {
      m(0, "vector", "outer"), m(1, "Array", "Array"), m(2, "int", "size"), m(2, "Pair", "data"),
      m(3, "int", "first"),    m(3, "vector", "second"), m(4, "Array", "Array"), m(5, "int", "size"),
      m(5, "UInt8", "data", 0x4000), m(0, "int", "tail")};
  ByteWriter w(false);
  w.i32(2);
  // First outer element: first is 10, and the inner array holds one byte padded to four.
  w.i32(10).i32(1).u8(1).align(4);
  w.i32(20).i32(2).u8(2).align(4).u8(3).align(4);  // the flagged byte aligns after each element
  w.i32(77);
  const Read r = readWith(members, w.bytes);
  const ObjectDictionary& element = dict(dict(dict(r.top, "outer"), "Array"), "data");
  // The second outer element replaced the first, so 20 and the last inner byte, 3, are what
  // remain.
  EXPECT_EQ(value<int32_t>(element, "first"), 20);
  EXPECT_EQ(value<uint8_t>(dict(dict(element, "second"), "Array"), "data"), 3);
  EXPECT_EQ(value<int32_t>(r.top, "tail"), 77);
  // Ending exactly at the buffer's size shows that no padding was missed or skipped twice.
  EXPECT_EQ(r.end, static_cast<int64_t>(w.size()));
}

// Alignment is applied at different moments depending on the node: after a plain value, before the
// node that follows a compound, or after an array or a skipped blob.
TEST(DescribeTest, AlignmentFlags) {
  {
    SCOPED_TRACE("a flagged bool is followed by the next member at 4");
    // The bool takes offset 0 and the int starts at 4. Without the alignment the int would be read
    // from offset 1 and come out as 150994944.
    std::vector<ClassMember> members = {m(0, "bool", "b", 0x4000), m(0, "int", "i")};
    const Read r = readWith(members, ByteWriter(false).u8(1).zeros(3).i32(9).bytes);
    EXPECT_TRUE(value<bool>(r.top, "b"));
    EXPECT_EQ(value<int32_t>(r.top, "i"), 9);
  }
  {
    SCOPED_TRACE("a flagged compound aligns before the node after its subtree, and the mark stays");
    // The end of a compound is not a read of its own, so its alignment is recorded on the first
    // node past its subtree, here next at index 2.
    std::vector<ClassMember> members = {m(0, "S", "s", 0x4000), m(1, "UInt8", "u"), m(0, "int", "next")};
    const Read r = readWith(members, ByteWriter(false).u8(4).zeros(3).i32(11).bytes);
    EXPECT_EQ(value<uint8_t>(dict(r.top, "s"), "u"), 4);
    EXPECT_EQ(value<int32_t>(r.top, "next"), 11);
    // The mark is left in the list after the walk, so a list that is used again already carries
    // it.
    EXPECT_TRUE(members[2].alignBefore);
    EXPECT_FALSE(members[1].alignBefore);
  }
  {
    SCOPED_TRACE("an array aligns after itself when its owner is flagged");
    std::vector<ClassMember> members = {m(0, "vector", "v", 0x4000), m(1, "Array", "Array"), m(2, "int", "size"),
                                        m(2, "UInt8", "data"), m(0, "int", "next")};
    // The count and one element end at offset 5, and the owner's flag moves the reader to 8, where
    // 12 is stored.
    const Read r = readWith(members, ByteWriter(false).i32(1).u8(6).zeros(3).i32(12).bytes);
    EXPECT_EQ(value<int32_t>(r.top, "next"), 12);
  }
  {
    SCOPED_TRACE("TypelessData skips its bytes, aligns and leaves no entry");
    std::vector<ClassMember> members = {m(0, "TypelessData", "blob", 0x4000), m(1, "int", "size"),
                                        m(1, "UInt8", "data"), m(0, "int", "next")};
    // The count of 5 and its bytes end at offset 9. Aligning gives 12, and the following int ends
    // at 16.
    const Read r = readWith(members, ByteWriter(false).i32(5).raw(Bytes(5, 0xAA)).zeros(3).i32(13).bytes);
    EXPECT_EQ(keys(r.top), (std::vector<std::string>{"next"}));
    EXPECT_EQ(value<int32_t>(r.top, "next"), 13);
    EXPECT_EQ(r.end, 16);
  }
}

// Each type name must select a reader of the right width and sign, since one wrong width would
// shift every value behind it.
TEST(DescribeTest, NumbersKeepWidthAndSignedness) {
  std::vector<ClassMember> members = {
      m(0, "SInt8", "a"),  m(0, "UInt8", "b"),   m(0, "short", "c"),     m(0, "unsigned short", "d"),
      m(0, "SInt32", "e"), m(0, "Type*", "f"),   m(0, "long long", "g"), m(0, "unsigned long long", "h"),
      m(0, "float", "i"),  m(0, "double", "j"),  m(0, "bool", "k"),      m(0, "SInt16", "l"),
      m(0, "UInt32", "n"), m(0, "SInt64", "o"),  m(0, "UInt64", "p"),    m(0, "UInt16", "q"),
      m(0, "unsigned int", "r"), m(0, "int", "s"), m(0, "Compound", "b")};
  ByteWriter w(false);
  // The same bit patterns are read as different types: 0xFF becomes -1 as SInt8, and the bytes of
  // -5 become 0xFFFFFFFFFFFFFFFB as an unsigned 64-bit number. The bool is stored as 2 to show
  // that a nonzero byte other than 1 also counts as true.
  w.u8(0xFF).u8(0xFF).i16(-2).u16(0xFFFE).i32(-3).u32(0xFFFFFFFD).i64(-4).i64(-5).f32(1.5f).f64(2.5).u8(2);
  w.i16(-6).u32(7).i64(INT64_MIN).i64(-1).u16(8).u32(9).i32(10);
  const Read r = readWith(members, w.bytes);
  EXPECT_EQ(value<int8_t>(r.top, "a"), -1);
  EXPECT_EQ(value<int16_t>(r.top, "c"), -2);
  EXPECT_EQ(value<uint16_t>(r.top, "d"), 0xFFFE);
  EXPECT_EQ(value<int32_t>(r.top, "e"), -3);
  EXPECT_EQ(value<uint32_t>(r.top, "f"), 0xFFFFFFFDu);
  EXPECT_EQ(value<int64_t>(r.top, "g"), -4);
  EXPECT_EQ(value<uint64_t>(r.top, "h"), 0xFFFFFFFFFFFFFFFBull);
  EXPECT_EQ(value<float>(r.top, "i"), 1.5f);
  EXPECT_EQ(value<double>(r.top, "j"), 2.5);
  EXPECT_TRUE(value<bool>(r.top, "k"));
  EXPECT_EQ(value<int16_t>(r.top, "l"), -6);
  EXPECT_EQ(value<uint32_t>(r.top, "n"), 7u);
  EXPECT_EQ(value<int64_t>(r.top, "o"), INT64_MIN);
  EXPECT_EQ(value<uint64_t>(r.top, "p"), UINT64_MAX);
  EXPECT_EQ(value<uint16_t>(r.top, "q"), 8);
  EXPECT_EQ(value<uint32_t>(r.top, "r"), 9u);
  EXPECT_EQ(value<int32_t>(r.top, "s"), 10);
  // "b" was written again as a compound: replaced in place, second in order.
  EXPECT_EQ(keys(r.top).at(1), "b");
  // There are 19 members but 18 distinct names, because b occurs twice.
  EXPECT_EQ(keys(r.top).size(), 18u);
  EXPECT_TRUE(std::holds_alternative<DictionaryRef>(*r.top.find("b")));
}

// Fields are stored as they are read, so a failure part way leaves the earlier ones in the
// caller's dictionary.
TEST(DescribeTest, TruncatedDataRaisesAndKeepsWhatWasRead) {
  std::vector<ClassMember> members = {m(0, "int", "a"), m(0, "int", "b")};
  // Five bytes hold a complete first int and a single byte of the second.
  US::EndianBinaryReader reader(std::make_shared<gh::MemoryStream>(Bytes{1, 0, 0, 0, 2}), US::EndianType::LittleEndian);
  ObjectDictionary top;
  EXPECT_THROW(US::Describe::ReadClassStruct(top, members, reader), US::DecodeError);
  EXPECT_EQ(value<int32_t>(top, "a"), 1);
}

// The count comes from the data and may be as large as INT32_MAX, so the cost of the loop must not
// depend on it alone.
TEST(DescribeTest, HugeCountsOfEmptyElementsEndAtOnce) {
  std::vector<ClassMember> members = {m(0, "vector", "v"), m(1, "Array", "Array"), m(2, "int", "size"),
                                      m(2, "Empty", "data")};
  // An element of type Empty reads no bytes, so 2147483647 passes would change nothing. The walk
  // stops early but still leaves the element's empty dictionary in place.
  const Read r = readWith(members, ByteWriter(false).i32(INT32_MAX).bytes);
  EXPECT_TRUE(dict(dict(dict(r.top, "v"), "Array"), "data").empty());
  EXPECT_EQ(r.end, 4);

  // Elements that read bytes run out of data instead.
  std::vector<ClassMember> reading = {m(0, "vector", "v"), m(1, "Array", "Array"), m(2, "int", "size"),
                                      m(2, "int", "data")};
  std::vector<ClassMember> copy = reading;
  // The first element is 1 and the second finds no data, so the large count ends in an error after
  // a single element.
  US::EndianBinaryReader reader(std::make_shared<gh::MemoryStream>(ByteWriter(false).i32(INT32_MAX).i32(1).bytes),
                                US::EndianType::LittleEndian);
  ObjectDictionary top;
  EXPECT_THROW(US::Describe::ReadClassStruct(top, copy, reader), US::DecodeError);
}

TEST(DescribeTest, DeepNestingNeitherOverflowsReadingNorFreeing) {
  // Deep enough that a recursive walk or a recursive release would exhaust
  // the native stack; every level is also aligned after its subtree, which a
  // per-level scan for the node after it would make quadratic.
  constexpr int kDepth = 200000;
  std::vector<ClassMember> compounds;
  // Each of the 200000 levels asks for alignment after its subtree, and those subtrees end at the
  // same node, tail.
  for (int i = 0; i < kDepth; ++i) compounds.push_back(m(i, "S", "s", 0x4000));
  compounds.push_back(m(kDepth, "UInt8", "leaf"));
  compounds.push_back(m(0, "int", "tail"));
  const Read chain = readWith(compounds, ByteWriter(false).u8(1).zeros(3).i32(2).bytes);
  // The leaf is at offset 0, alignment moves to 4 and the tail ends at 8: many marks on one node
  // still align once.
  EXPECT_EQ(chain.end, 8);
  EXPECT_EQ(value<int32_t>(chain.top, "tail"), 2);
  EXPECT_TRUE(compounds.back().alignBefore);

  // The same depth check for arrays: 50000 of them, one inside the other, with a count of 1 each.
  // The levels rise by three per array, which puts the innermost int at level 150000.
  std::vector<ClassMember> arrays;
  for (int i = 0; i < kDepth / 4; ++i) {
    arrays.push_back(m(3 * i, "vector", "v"));
    arrays.push_back(m(3 * i + 1, "Array", "Array"));
    arrays.push_back(m(3 * i + 2, "int", "size"));
  }
  arrays.push_back(m(3 * (kDepth / 4), "int", "leaf"));
  ByteWriter w(false);
  for (int i = 0; i < kDepth / 4; ++i) w.i32(1);
  w.i32(99);
  const Read nested = readWith(arrays, w.bytes);
  EXPECT_EQ(nested.end, static_cast<int64_t>(w.size()));
}

// A vector whose elements are `compounds` compound fields (nested, as
// compound siblings in a row are) ending in one byte, holding `count` elements.
struct CompoundElements {
  std::vector<ClassMember> members;
  Bytes bytes;
};
// The data takes 4 + count bytes, while a full walk enters compounds * count dictionaries that
// read nothing. That ratio is what the budget test varies.
CompoundElements compoundElements(int compounds, int count) {
  CompoundElements e;
  e.members = {m(0, "vector", "v"), m(1, "Array", "Array"), m(2, "int", "size")};
  for (int i = 0; i < compounds; ++i) e.members.push_back(m(2, "S", "s"));
  e.members.push_back(m(3, "UInt8", "x"));
  ByteWriter w(false);
  w.i32(count);
  for (int i = 0; i < count; ++i) w.u8(static_cast<uint8_t>(i));
  e.bytes = w.bytes;
  return e;
}

// A tree may enter many compounds for each byte it reads, so the walk limits such empty visits
// both relative to the data and in total.
TEST(DescribeTest, LegalObjectsPassTheWalkBudgetAndHostileTreesStayBounded) {
  struct Case {
    const char* name;
    int compounds;
    int count;
    // An empty initializer takes the default limits. They allow 200 compounds per one-byte element
    // and refuse 300. The last case lifts the rate to 1048576 per byte so that the ceiling
    // decides: 20 * 1000 is 20000 visits, above 10000.
    US::TreeWalkBudget budget;
    bool fits;
  } cases[] = {
      {"200 elements of 20 empty compounds and a byte", 20, 200, {}, true},
      {"1000 elements of 200 compounds and a byte", 200, 1000, {}, true},
      {"1000 elements of 300 compounds and a byte", 300, 1000, {}, false},
      {"1000 elements of 5000 compounds and a byte", 5000, 1000, {}, false},
      {"within the per-byte rate, over the ceiling", 20, 1000, {.emptyVisitsPerByte = 1 << 20, .maxEmptyVisits = 10000},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, because the walk may leave marks in the members.
    CompoundElements e = compoundElements(c.compounds, c.count);
    US::EndianBinaryReader reader(std::make_shared<gh::MemoryStream>(e.bytes), US::EndianType::LittleEndian);
    ObjectDictionary top;
    if (c.fits) {
      US::Describe::ReadClassStruct(top, e.members, reader, c.budget);
      EXPECT_EQ(reader.Position(), static_cast<int64_t>(e.bytes.size()));
      continue;
    }
    try {
      US::Describe::ReadClassStruct(top, e.members, reader, c.budget);
      ADD_FAILURE() << "no error";
    } catch (const US::DecodeError& e) {
      // The text is checked because running out of data raises DecodeError too, and that would
      // hide a budget that never took effect.
      EXPECT_NE(std::string(e.what()).find("does not fit the data"), std::string::npos) << e.what();
    }
  }
}

// Calls the two tree helpers directly. Both take a level and an index, and find the end of a
// subtree by looking for the first later node that is not deeper than the level.
TEST(DescribeTest, ArrayElementsAndAlignMarksFollowTheLevels) {
  std::vector<ClassMember> members = {m(0, "vector", "v"), m(1, "Array", "Array"), m(2, "int", "size"),
                                      m(2, "S", "data"),   m(3, "int", "a"),       m(1, "int", "after"),
                                      m(0, "int", "top")};
  // For the Array at index 1 the size node is left out, data and its child a are returned, and
  // after, back at level 1, ends the run.
  const auto elements = US::Describe::ReadArray(members, 1, 1);
  ASSERT_EQ(elements.size(), 2u);
  EXPECT_EQ(elements.front().Name, "data");
  EXPECT_TRUE(US::Describe::ReadArray(members, 1, 5).empty());
  // From index 2 the first node at level 1 or above is after, at index 5.
  US::Describe::SetAlignBefore(members, 1, 2);
  EXPECT_TRUE(members[5].alignBefore);
  // No node has a level of -1 or less, so nothing is marked and the count stays at the one mark
  // set before.
  US::Describe::SetAlignBefore(members, -1, 0);
  EXPECT_EQ(std::count_if(members.begin(), members.end(), [](const ClassMember& c) { return c.alignBefore; }), 1);
}

// Reads objects through collect, which takes the tree from the object's type and the bytes from
// the object's place in the file.
TEST(DescribeTest, CollectUsesTheObjectsTypeTree) {
  gh::fixtures::SerializedFile f;
  f.generation = 17;
  gh::fixtures::TypeEntry t;
  t.classId = 213;
  gh::fixtures::TreeNode root;
  root.type = "MonoBehaviour";
  root.name = "Base";
  gh::fixtures::TreeNode field;
  field.type = "int";
  field.name = "m_Value";
  root.children.push_back(field);
  t.root = root;
  gh::fixtures::TypeEntry bare;
  bare.classId = 1;
  f.types = {t, bare};
  gh::fixtures::ObjectEntry withTree;
  withTree.pathId = 1;
  withTree.typeIndex = 0;
  withTree.data = ByteWriter(false).i32(1234).bytes;
  // Copies the data too, so the two objects differ in their path id and type alone.
  gh::fixtures::ObjectEntry withoutTree = withTree;
  withoutTree.pathId = 2;
  withoutTree.typeIndex = 1;
  f.objects = {withTree, withoutTree};
  f.typeTrees = true;
  auto reader = std::make_shared<US::EndianBinaryReader>(std::make_shared<gh::MemoryStream>(gh::fixtures::serializedFile(f)),
                                                         US::EndianType::BigEndian);
  // The parsed file keeps using this reader, so its position afterwards shows where collect left
  // it.
  US::AF af("CAB", reader);
  ASSERT_TRUE(af.valid) << af.parseError;
  // The bare type has a tree with no members; drop it to model a missing tree.
  af.ClassStructures.erase(1);
  ObjectDictionary first;
  US::Describe::collect(af.preloadTable.find(1)->sourceFile ? *af.preloadTable.find(1) : US::APD{}, first);
  EXPECT_EQ(value<int32_t>(first, "m_Value"), 1234);
  ObjectDictionary second;
  // Moves the reader away from the object first, so the position check below can pass only if
  // collect itself seeks to the object, even when there is no tree to walk.
  reader->setPosition(0);
  US::Describe::collect(*af.preloadTable.find(2), second);
  EXPECT_TRUE(second.empty());
  EXPECT_EQ(reader->Position(), af.preloadTable.find(2)->Offset);
}

}  // namespace
