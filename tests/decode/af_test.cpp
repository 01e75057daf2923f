/*
 * Checks the serialized-file parser by writing a described file to bytes in memory, letting AF
 * parse it and comparing the resulting fields with the description. fileOf gives a baseline with
 * two types and two objects, a test alters the part it is about, and parse hands the bytes to a
 * new AF. Parsing happens in the constructor, which reports trouble through valid and parseError,
 * so the tests look at valid before they rely on the tables. Type trees are looked up in
 * ClassStructures by type key, which can differ from the class id.
 */
#include "decode/AF.h"

#include <gtest/gtest.h>

#include "support/AssetWriter.h"

using gh::Bytes;
using gh::fixtures::ObjectEntry;
using gh::fixtures::SerializedFile;
using gh::fixtures::TreeNode;
using gh::fixtures::treeNode;
using gh::fixtures::TypeEntry;
using US::AF;
using US::EndianType;

namespace {

// The reader starts big-endian because the header is stored that way; AF itself switches the
// stream when the body uses the other order. The default name contains a path so that fileName and
// filePath come out different.
std::unique_ptr<AF> parse(const Bytes& bytes, const std::string& name = "archive:/CAB-1/CAB-1") {
  auto reader = std::make_shared<US::EndianBinaryReader>(std::make_shared<gh::MemoryStream>(bytes),
                                                         EndianType::BigEndian);
  return std::make_unique<AF>(name, reader);
}

// Below the root this tree has seven nodes on three levels, and only m_Name carries a flag.
// EveryGenerationParses lists exactly these nodes, so a change here has to be made there too.
TypeEntry typeWithTree(int32_t classId) {
  TypeEntry t;
  t.classId = classId;
  t.root = treeNode("Texture2D", "Base",
                {treeNode("string", "m_Name", {treeNode("Array", "Array", {treeNode("int", "size"), treeNode("char", "data")})}, 0x4000),
                 treeNode("Vectorish", "m_Pos", {treeNode("float", "x"), treeNode("float", "y")})});
  return t;
}

// The objects differ in length (12 and 20) and in fill byte (1 and 2), so a byte found at a parsed
// offset tells which object it belongs to. typeIndex is the position in types and must stay in
// step with that list.
SerializedFile fileOf(int32_t generation) {
  SerializedFile f;
  f.generation = generation;
  f.version = "5.6.3f1";
  f.types = {typeWithTree(28), typeWithTree(213)};
  ObjectEntry a;
  a.pathId = 7;
  a.typeKey = 28;
  a.classId = 28;
  a.typeIndex = 0;
  a.data = Bytes(12, 1);
  ObjectEntry b;
  // From generation 14 on the id needs more than 32 bits, which catches a narrow read. Older
  // generations get a small negative id, which still checks the sign.
  b.pathId = generation >= 14 ? -5000000000LL : -3;
  b.typeKey = 213;
  b.classId = 213;
  b.typeIndex = 1;
  b.data = Bytes(20, 2);
  f.objects = {a, b};
  f.shared = {{"", "library/unity default resources"}, {"x", "a/b"}};
  return f;
}

TEST(AFTest, EveryGenerationParses) {
  for (int32_t gen : {6, 7, 8, 9, 14, 15, 16, 17}) {
    SCOPED_TRACE(gen);
    const SerializedFile f = fileOf(gen);
    const Bytes bytes = gh::fixtures::serializedFile(f);
    const auto af = parse(bytes);
    ASSERT_TRUE(af->valid) << af->parseError;
    EXPECT_EQ(af->fileGen, gen);
    EXPECT_EQ(af->fileName, "CAB-1");
    EXPECT_EQ(af->filePath, "archive:/CAB-1/CAB-1");
    EXPECT_EQ(af->platform, gen <= 7 ? 6 : 13);
    // parse opened the stream as big-endian, so little-endian here shows that AF switched it while
    // reading.
    EXPECT_EQ(af->a_Stream->endian, EndianType::LittleEndian);
    if (gen >= 7) {
      EXPECT_EQ(af->m_Version, "5.6.3f1");
      EXPECT_EQ(af->version, (std::vector<int32_t>{5, 6, 3, 1}));
    }
    ASSERT_EQ(af->preloadTable.size(), 2u);
    const US::APD& first = af->preloadTable.at(0).second;
    const US::APD& second = af->preloadTable.at(1).second;
    EXPECT_EQ(first.m_PathID, 7);
    EXPECT_EQ(second.m_PathID, f.objects[1].pathId);
    EXPECT_EQ(first.Type2, 28);
    EXPECT_EQ(second.Type1, 213);
    EXPECT_EQ(second.Type2, 213);
    EXPECT_EQ(second.Size, 20);
    EXPECT_EQ(second.fullSize, 20);
    EXPECT_EQ(second.sourceFile, af.get());
    // Offsets are absolute: the object's bytes are there.
    EXPECT_EQ(bytes.at(second.Offset), 2);
    // Index 11 is the last of the first object's 12 bytes, so an offset that is too late would
    // land beyond the run of 1s.
    EXPECT_EQ(bytes.at(first.Offset + 11), 1);
    // Entry 0 stands for the file itself, with Index -1, and the two written references follow it.
    // Reference n of the description is therefore entry n + 1, and its slashes come back as
    // backslashes.
    ASSERT_EQ(af->sharedAssetsList.size(), 3u);
    EXPECT_EQ(af->sharedAssetsList[0].fileName, "CAB-1");
    EXPECT_EQ(af->sharedAssetsList[0].Index, -1);
    EXPECT_EQ(af->sharedAssetsList[2].aName, "x");
    EXPECT_EQ(af->sharedAssetsList[2].fileName, "a\\b");
    ASSERT_TRUE(af->ClassStructures.count(213));
    const auto& members = af->ClassStructures.at(213).members;
    // The root "Base" is left out and its children have level 0. The others follow depth first,
    // each parent before its children.
    ASSERT_EQ(members.size(), 7u);
    const std::vector<std::pair<std::string, int32_t>> expected = {
        {"m_Name", 0}, {"Array", 1}, {"size", 2}, {"data", 2}, {"m_Pos", 0}, {"x", 1}, {"y", 1}};
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(members[i].Name, expected[i].first);
      EXPECT_EQ(members[i].Level, expected[i].second);
    }
    EXPECT_EQ(members[0].Type, "string");
    EXPECT_EQ(members[0].Flag, 0x4000);
    EXPECT_EQ(members[4].Type, "Vectorish");
  }
}

TEST(AFTest, GenerationSixDefaults) {
  SerializedFile f = fileOf(6);
  const auto af = parse(gh::fixtures::serializedFile(f));
  ASSERT_TRUE(af->valid);
  // The 5.6.3f1 set by fileOf does not come through at generation 6, so the parser falls back to
  // this default.
  EXPECT_EQ(af->m_Version, "2.5.0f5");
  EXPECT_EQ(af->version, (std::vector<int32_t>{2, 5, 0, 5}));
  EXPECT_EQ(af->buildType, (std::vector<std::string>{"f"}));
  EXPECT_EQ(af->platform, 6);
  EXPECT_EQ(af->a_Stream->endian, EndianType::LittleEndian);
}

TEST(AFTest, GenerationSixTakesItsVersionFromBuildSettings) {
  SerializedFile f = fileOf(6);
  // Little-endian, to match the order in which generation 6 bodies are read.
  gh::fixtures::ByteWriter settings(false);
  // Two counted strings and a zero word come before the version, so the parser has to step over
  // them to find it.
  settings.i32(2).alignedString("level0").alignedString("level1").i32(0).alignedString("3.5.7f6");
  settings.zeros(4);
  ObjectEntry bs;
  bs.pathId = 1;
  bs.typeKey = 141;
  // No type entry has class 141, yet the object is still listed and read.
  bs.classId = 141;
  bs.data = settings.bytes;
  f.objects.push_back(bs);
  const auto af = parse(gh::fixtures::serializedFile(f));
  ASSERT_TRUE(af->valid) << af->parseError;
  EXPECT_EQ(af->m_Version, "3.5.7f6");
  EXPECT_EQ(af->version, (std::vector<int32_t>{3, 5, 7, 6}));
  EXPECT_EQ(af->preloadTable.size(), 3u);
}

// The platform is first read as big-endian. If it is above 255 as an unsigned number, its bytes
// are reversed and the stream becomes little-endian. In the last case FF FF FF FE turns into FE FF
// FF FF, which is -16777217.
TEST(AFTest, PlatformByteOrderRule) {
  const struct {
    bool writtenLittle;
    int32_t platform;
    int32_t expected;
    EndianType endian;
  } cases[] = {
      {true, 13, 13, EndianType::LittleEndian},       // reads 0x0D000000: reversed
      {false, 13, 13, EndianType::BigEndian},         // reads 13: kept
      {false, -2, -16777217, EndianType::LittleEndian},  // FF FF FF FE is above 255 unsigned
  };
  for (const auto& c : cases) {
    SerializedFile f = fileOf(9);
    f.littleEndian = c.writtenLittle;
    f.platform = c.platform;
    const auto af = parse(gh::fixtures::serializedFile(f));
    ASSERT_TRUE(af->valid) << c.platform << " " << af->parseError;
    EXPECT_EQ(af->platform, c.expected);
    EXPECT_EQ(af->a_Stream->endian, c.endian);
    EXPECT_EQ(af->preloadTable.size(), 2u);
  }
}

// A script index n gives the type key -1 - n, so 3 becomes -4 while the class id stays 213. The
// optional zero word before the type must not change the result.
TEST(AFTest, ScriptIndexGivesNegativeTypeKeys) {
  for (bool zeroWord : {false, true}) {
    SerializedFile f = fileOf(16);
    f.types[1].scriptIndex = 3;
    f.types[1].leadingZeroWord = zeroWord;
    f.types[0].leadingZeroWord = zeroWord;
    const auto af = parse(gh::fixtures::serializedFile(f));
    ASSERT_TRUE(af->valid) << af->parseError;
    EXPECT_EQ(af->classIDs, (std::vector<std::pair<int32_t, int32_t>>{{28, 28}, {-4, 213}}));
    // The object's own typeKey is still 213; the -4 comes from the type entry that its typeIndex
    // selects.
    EXPECT_EQ(af->preloadTable.at(1).second.Type1, -4);
    EXPECT_EQ(af->preloadTable.at(1).second.Type2, 213);
    EXPECT_TRUE(af->ClassStructures.count(-4));
  }
}

TEST(AFTest, TypeNamesResolveThroughCommonNamesOrDecimal) {
  SerializedFile f = fileOf(17);
  TreeNode known = treeNode("", "a");
  // With 0x8000 in the second half, the first half is a key into the common names: 222 is "int".
  // 5000 lies past the end of that table, so the number itself becomes the type name.
  known.typeRef = std::pair<uint16_t, uint16_t>{222, 0x8000};
  TreeNode unknown = treeNode("", "b");
  unknown.typeRef = std::pair<uint16_t, uint16_t>{5000, 0x8000};
  f.types[0].root = treeNode("Base", "Base", {known, unknown});
  const auto af = parse(gh::fixtures::serializedFile(f));
  ASSERT_TRUE(af->valid) << af->parseError;
  const auto& members = af->ClassStructures.at(28).members;
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[0].Type, "int");
  EXPECT_EQ(members[1].Type, "5000");
}

TEST(AFTest, ALocalNameOutsideTheStringBlockInvalidatesTheFile) {
  SerializedFile f = fileOf(17);
  TreeNode bad = treeNode("", "a");
  // A zero second half makes 400 an offset into the file's own string block, which is far shorter
  // for this tiny tree.
  bad.typeRef = std::pair<uint16_t, uint16_t>{400, 0};
  f.types[0].root = treeNode("Base", "Base", {bad});
  EXPECT_FALSE(parse(gh::fixtures::serializedFile(f))->valid);
}

TEST(AFTest, CommonNameTable) {
  const auto& names = AF::baseStrings();
  EXPECT_EQ(names.size(), 101u);
  const std::pair<int32_t, const char*> known[] = {
      {0, "AABB"}, {5, "AnimationClip"}, {19, "AnimationCurve"}, {222, "int"}, {1042, "Gradient"}, {1051, "Type*"}};
  for (const auto& [key, name] : known) EXPECT_EQ(names.at(key), name);
  const auto& last = *names.rbegin();
  // Keys are byte offsets into a run of zero-terminated names: "AABB" takes 4 + 1 bytes, so the
  // next key is 5. The last name starts at 1051 and ends at 1051 + 5 + 1 = 1057.
  EXPECT_EQ(last.first + static_cast<int32_t>(last.second.size()) + 1, 1057);
}

// Each digit becomes its own element, except that a leading 2, 0, 1, 7 is folded into 2017; 2018
// stays as four digits. Letters go to buildType, which is empty when there are none.
TEST(AFTest, VersionDigitsAndYearFolding) {
  const struct {
    const char* text;
    std::vector<int32_t> version;
    std::vector<std::string> buildType;
  } cases[] = {
      {"2017.1.0f3", {2017, 1, 0, 3}, {"f"}},
      {"2018.2.1f1", {2, 0, 1, 8, 2, 1, 1}, {"f"}},
      {"5.6.3p2", {5, 6, 3, 2}, {"p"}},
      {"4.7.2", {4, 7, 2}, {}},
  };
  for (const auto& c : cases) {
    SerializedFile f = fileOf(17);
    f.version = c.text;
    const auto af = parse(gh::fixtures::serializedFile(f));
    ASSERT_TRUE(af->valid);
    EXPECT_EQ(af->version, c.version) << c.text;
    EXPECT_EQ(af->buildType, c.buildType) << c.text;
  }
}

TEST(AFTest, DuplicatePathIdKeepsTheObjectsBeforeIt) {
  SerializedFile f = fileOf(17);
  // Both objects are copied and the first copy is renumbered to 99, so only the fourth entry
  // repeats an id. The three before it must stay in the table.
  f.objects.push_back(f.objects[0]);
  f.objects.push_back(f.objects[1]);
  f.objects[2].pathId = 99;
  const auto af = parse(gh::fixtures::serializedFile(f));
  EXPECT_FALSE(af->valid);
  EXPECT_EQ(af->preloadTable.size(), 3u);
  EXPECT_NE(af->parseError.find("path id -5000000000"), std::string::npos) << af->parseError;
}

TEST(AFTest, TypeTableErrors) {
  SerializedFile dupOld = fileOf(9);
  dupOld.types[1].classId = 28;
  EXPECT_FALSE(parse(gh::fixtures::serializedFile(dupOld))->valid);

  // Generation 14+ replaces an earlier tree instead.
  SerializedFile dupNew = fileOf(15);
  dupNew.types[1].classId = 28;
  dupNew.types[1].root = treeNode("Base", "Base", {treeNode("int", "only")});
  const auto replaced = parse(gh::fixtures::serializedFile(dupNew));
  ASSERT_TRUE(replaced->valid);
  EXPECT_EQ(replaced->ClassStructures.at(28).members.at(0).Name, "only");

  SerializedFile badIndex = fileOf(17);
  // Valid indexes are 0 and 1, so 2 is the first one out of range.
  badIndex.objects[1].typeIndex = 2;
  EXPECT_FALSE(parse(gh::fixtures::serializedFile(badIndex))->valid);
}

TEST(AFTest, WithoutTypeTreesNoTreesAreRead) {
  SerializedFile f = fileOf(17);
  f.typeTrees = false;
  const auto af = parse(gh::fixtures::serializedFile(f));
  ASSERT_TRUE(af->valid) << af->parseError;
  // The type list itself is still present without trees, which is why both objects can be
  // resolved.
  EXPECT_FALSE(af->baseDefinitions);
  EXPECT_TRUE(af->ClassStructures.empty());
  EXPECT_EQ(af->preloadTable.size(), 2u);
}

TEST(AFTest, UnsupportedGenerationReadsOnlyTheHeader) {
  for (int32_t gen : {12, 5, 10, 18}) {
    SerializedFile f = fileOf(9);
    Bytes bytes = gh::fixtures::serializedFile(f);
    // The generation is the third big-endian word, bytes 8 to 11, so patching its low byte is
    // enough for values below 256. The header is four words long, hence position 16 below.
    bytes[11] = static_cast<uint8_t>(gen);
    const auto af = parse(bytes);
    EXPECT_FALSE(af->valid);
    EXPECT_EQ(af->fileGen, gen);
    EXPECT_EQ(af->a_Stream->Position(), 16);
    // An unsupported generation is not treated as a parse error, so callers learn of it from valid
    // being false and not from the text.
    EXPECT_TRUE(af->parseError.empty());
  }
}

}  // namespace
