// `gamehost bundle` run as a user runs it: the summary, the JSON document,
// extraction with hostile member names, and the failures that exit with 1.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <stb/stb_image.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "support/AssetWriter.h"
#include "support/Files.h"

namespace {

namespace fs = std::filesystem;
using gh::Bytes;
using gh::fixtures::ByteWriter;
using gh::fixtures::TreeNode;
using gh::fixtures::treeNode;
using Json = nlohmann::ordered_json;

TreeNode stringNode(std::string name) {
  return treeNode("string", std::move(name), {treeNode("Array", "Array", {treeNode("int", "size"), treeNode("char", "data")})});
}

// Rows bottom-up: the first stored row is the bottom one.
const Bytes kPixels = {10, 20, 30, 255, 11, 21, 31, 255, 40, 50, 60, 128, 41, 51, 61, 128};

// One ASTC void-extent block: a constant colour given as four 16-bit values.
Bytes astcConstantBlock(uint16_t r, uint16_t g, uint16_t b, uint16_t a) {
  ByteWriter w(false);
  w.raw(Bytes{0xFC, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}).u16(r).u16(g).u16(b).u16(a);
  return w.bytes;
}

// An 8x8 ASTC 4x4 texture: blocks red, green (bottom row), blue, white (top row).
Bytes astcPixels() {
  Bytes out;
  for (const Bytes& block : {astcConstantBlock(0xFFFF, 0, 0, 0xFFFF), astcConstantBlock(0, 0xFFFF, 0, 0xFFFF),
                             astcConstantBlock(0, 0, 0xFFFF, 0xFFFF), astcConstantBlock(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF)})
    out.insert(out.end(), block.begin(), block.end());
  // Four blocks of 16 bytes make 64 bytes, enough for 8x8 pixels at 4x4 pixels a block.
  return out;
}

Bytes sampleAsset() {
  gh::fixtures::SerializedFile f;
  f.generation = 17;
  f.version = "5.6.3f1";
  const bool little = gh::fixtures::objectsLittleEndian(f);
  gh::fixtures::TypeEntry behaviour;
  behaviour.classId = 114;
  behaviour.scriptIndex = 0;
  behaviour.root = treeNode("MonoBehaviour", "Base",
                        {stringNode("m_Name"), treeNode("SInt64", "m_Big"), treeNode("UInt64", "m_UBig"),
                         treeNode("Vector2f", "m_Pos", {treeNode("float", "x"), treeNode("float", "y")})});
  gh::fixtures::TypeEntry texture;
  texture.classId = 28;
  gh::fixtures::TypeEntry wide;
  wide.classId = 114;
  wide.scriptIndex = 1;
  wide.root = treeNode("MonoBehaviour", "Base", {treeNode("SInt64", "v")});
  f.types = {behaviour, texture, wide};

  auto object = [](int64_t id, int32_t typeIndex, Bytes data) {
    gh::fixtures::ObjectEntry o;
    o.pathId = id;
    o.typeIndex = typeIndex;
    o.data = std::move(data);
    return o;
  };
  gh::fixtures::TextureObjectFields rgba;
  rgba.name = "Atlas";
  rgba.pixels = kPixels;
  gh::fixtures::TextureObjectFields astc;
  astc.name = "Packed";
  astc.width = astc.height = 8;
  astc.format = 54;
  astc.pixels = astcPixels();
  gh::fixtures::TextureObjectFields streamed;
  streamed.name = "Far";
  streamed.version = {5, 6};
  streamed.streamPath = "archive:/CAB-main/CAB-main.resS";
  streamed.streamSize = 64;
  f.objects = {
      object(1, 0, ByteWriter(!little).alignedString("hello").i64(INT64_MIN).i64(-1).f32(1.5f).f32(-2).bytes),
      object(2, 1, gh::fixtures::textureObject(rgba, little)),
      object(3, 1, gh::fixtures::textureObject(astc, little)),
      object(-7, 1, gh::fixtures::textureObject(streamed, little)),
      // Last in the file, and two bytes short of its 8-byte field.
      object(9, 2, Bytes{1, 2, 3, 4, 5, 6}),
  };
  return gh::fixtures::serializedFile(f);
}

// Tests refer to these members by index. The third is the first 100 bytes of the valid asset:
// enough for its generation to be read, not enough for a valid file.
std::vector<gh::fixtures::Member> sampleMembers() {
  const Bytes asset = sampleAsset();
  return {
      {"CAB-main", asset},
      {"archive:/CAB-main/CAB-main.resS", Bytes(64, 0xAB)},
      {"broken", Bytes(asset.begin(), asset.begin() + 100)},
      {"empty", {}},
  };
}

Bytes sampleBundle(const std::vector<gh::fixtures::Member>& members = sampleMembers()) {
  // The table and the data blocks use different codecs, so reading one sample goes through both
  // decoders.
  gh::fixtures::BlockLayout layout;
  layout.tableCompression = gh::fixtures::Compression::Lz4HC;
  layout.blockCompression = gh::fixtures::Compression::Lzma;
  layout.blockSize = 700;
  return gh::fixtures::blockContainer(members, layout);
}

// Gives lower-case hex, the form the JSON document is compared with. The high half of each byte
// comes first: 0xAB gives index 10, then 11, so "ab".
std::string md5(const Bytes& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &n, EVP_md5(), nullptr);
  std::ostringstream out;
  for (unsigned int i = 0; i < n; ++i) out << "0123456789abcdef"[digest[i] >> 4] << "0123456789abcdef"[digest[i] & 15];
  return out.str();
}

// status stays -1 unless the command exited normally.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

class BundleCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep test processes that run at the same time out of each
    // other's files.
    dir_ = fs::path(::testing::TempDir()) /
           ("gh_bundle_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path write(const std::string& name, const Bytes& bytes) {
    const fs::path path = dir_ / name;
    gh::test::writeFile(path, bytes);
    return path;
  }

  static std::string slurp(const fs::path& path) { return gh::test::readFile(path); }

  // The arguments go to the shell as they are, so callers must pass paths through q. The two
  // outputs go to files named out and err in dir_, which the next run overwrites.
  Outcome run(const std::string& arguments) {
    const std::string command = std::string("'") + GH_GAMEHOST_BIN + "' bundle " + arguments + " >'" +
                                (dir_ / "out").string() + "' 2>'" + (dir_ / "err").string() + "'";
    const int raw = std::system(command.c_str());
    Outcome o;
    // std::system returns a wait status, not an exit code, so it has to be unpacked before a test
    // can compare it with 0 or 1.
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    o.out = slurp(dir_ / "out");
    o.err = slurp(dir_ / "err");
    return o;
  }

  // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on
  // "'" + text + "'".
  static std::string q(const fs::path& path) {
    std::string quoted = "'";
    quoted += path.string();
    quoted += '\'';
    return quoted;
  }

  fs::path dir_;
};

// Json is the ordered variant, so the keys come back in document order and comparisons check the
// order as well as the names.
std::vector<std::string> keysOf(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  return keys;
}

TEST_F(BundleCommandTest, SummaryShowsHeaderMembersAndObjects) {
  const Outcome o = run(q(write("sample.bundle", sampleBundle())));
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  for (const char* expected :
       {"signature      UnityFS\n", "format         6\n", "versionPlayer  5.x.x\n", "versionEngine  2017.4.3f1\n",
        "members        4\n", "\nCAB-main  ", "generation 17, engine 5.6.3f1, platform 13, little-endian, 5 object(s)",
        "texture \"Atlas\" 2x2 format 4", "texture \"Packed\" 8x8 format 54",
        "texture \"Far\" 2x2 format 4 in archive:/CAB-main/CAB-main.resS",
        "archive:/CAB-main/CAB-main.resS  64 bytes\n  not a serialized file this reader understands: "
        "serialized-file generation -1414812757 is not one this reader supports",
        "\nbroken  100 bytes\n", "  invalid: ", "\nempty  0 bytes\n  not a serialized file: too short for a header\n"}) {
    EXPECT_NE(o.out.find(expected), std::string::npos) << expected << "\n" << o.out;
  }
  // The object table: path id, class id, offset and size of each object.
  EXPECT_NE(o.out.find("                  -7        28"), std::string::npos) << o.out;
}

TEST_F(BundleCommandTest, JsonDocumentHasTheListedKeysAndExactValues) {
  const std::vector<gh::fixtures::Member> members = sampleMembers();
  const Outcome o = run("--json " + q(write("sample.bundle", sampleBundle(members))));
  ASSERT_EQ(o.status, 0) << o.err;
  const Json doc = Json::parse(o.out);
  EXPECT_EQ(keysOf(doc), (std::vector<std::string>{"signature", "format", "versionPlayer", "versionEngine", "members"}));
  EXPECT_EQ(doc["signature"], "UnityFS");
  EXPECT_EQ(doc["format"], 6);
  ASSERT_EQ(doc["members"].size(), members.size());
  for (size_t i = 0; i < members.size(); ++i) {
    const Json& m = doc["members"][i];
    EXPECT_EQ(keysOf(m), (std::vector<std::string>{"fileName", "size", "md5", "asset"}));
    EXPECT_EQ(m["fileName"], members[i].name);
    EXPECT_EQ(m["size"], members[i].data.size());
    EXPECT_EQ(m["md5"], md5(members[i].data));
  }
  // A member of an unsupported generation says which one it read; only a
  // member too short for a header has no asset at all.
  const Json unsupported{
      {"valid", false},
      {"fileGen", -1414812757},
      {"error", "serialized-file generation -1414812757 is not one this reader supports (6 to 9, 14 to 17)"}};
  EXPECT_EQ(doc["members"][1]["asset"], unsupported);
  EXPECT_TRUE(doc["members"][3]["asset"].is_null());
  const Json& broken = doc["members"][2]["asset"];
  EXPECT_EQ(broken["valid"], false);
  EXPECT_EQ(broken["fileGen"], 17);

  const Json& asset = doc["members"][0]["asset"];
  EXPECT_EQ(keysOf(asset), (std::vector<std::string>{"valid", "fileGen", "m_Version", "version", "buildType", "platform",
                                                     "littleEndian", "objects", "textures", "dictionaries"}));
  EXPECT_EQ(asset["valid"], true);
  EXPECT_EQ(asset["version"], Json::parse("[5, 6, 3, 1]"));
  EXPECT_EQ(asset["buildType"], Json::parse("[\"f\"]"));
  EXPECT_EQ(asset["platform"], 13);
  EXPECT_EQ(asset["littleEndian"], true);

  std::vector<int64_t> ids;
  for (const Json& object : asset["objects"]) {
    EXPECT_EQ(keysOf(object), (std::vector<std::string>{"m_PathID", "Type1", "Type2", "Offset", "Size"}));
    ids.push_back(object["m_PathID"]);
  }
  EXPECT_EQ(ids, (std::vector<int64_t>{1, 2, 3, -7, 9}));
  EXPECT_EQ(asset["objects"][0]["Type1"], -1);
  EXPECT_EQ(asset["objects"][0]["Type2"], 114);

  const Json& textures = asset["textures"];
  ASSERT_EQ(textures.size(), 3u);
  EXPECT_EQ(keysOf(textures[0]),
            (std::vector<std::string>{"m_PathID", "n", "a", "b", "tt", "image_data_size", "path", "md5"}));
  EXPECT_EQ(textures[0]["n"], "Atlas");
  EXPECT_EQ(textures[0]["md5"], md5(kPixels));
  EXPECT_EQ(textures[1]["tt"], 54);
  EXPECT_EQ(textures[1]["md5"], md5(astcPixels()));
  EXPECT_EQ(textures[2]["m_PathID"], -7);
  EXPECT_EQ(textures[2]["path"], "archive:/CAB-main/CAB-main.resS");
  EXPECT_TRUE(textures[2]["md5"].is_null());

  // Every object has a type tree (the texture type's is empty); the short one
  // fails on its own.
  const Json& dictionaries = asset["dictionaries"];
  ASSERT_EQ(dictionaries.size(), 5u);
  const Json& value = dictionaries[0]["value"];
  EXPECT_EQ(keysOf(value), (std::vector<std::string>{"m_Name", "m_Big", "m_UBig", "m_Pos"}));
  EXPECT_EQ(value["m_Name"], "hello");
  EXPECT_EQ(value["m_Big"].get<int64_t>(), INT64_MIN);
  EXPECT_EQ(value["m_UBig"].get<uint64_t>(), UINT64_MAX);
  EXPECT_EQ(value["m_Pos"], Json::parse(R"({"x": 1.5, "y": -2.0})"));
  EXPECT_EQ(dictionaries[1]["value"], Json::object());
  EXPECT_EQ(keysOf(dictionaries[4]), (std::vector<std::string>{"m_PathID", "Type2", "error"}));
  EXPECT_NE(dictionaries[4]["error"].get<std::string>().find("end of data"), std::string::npos);
  // The text keeps 64-bit values as integers, not as rounded doubles.
  EXPECT_NE(o.out.find("-9223372036854775808"), std::string::npos);
  EXPECT_NE(o.out.find("18446744073709551615"), std::string::npos);
}

TEST_F(BundleCommandTest, DictionariesNestedTooDeeplyForJsonGetAnError) {
  // The old type-tree layout has no depth limit of its own.
  gh::fixtures::SerializedFile f;
  f.generation = 9;
  gh::fixtures::TypeEntry type;
  type.classId = 114;
  TreeNode innermost = treeNode("int", "leaf");
  for (int i = 0; i < 300; ++i) innermost = treeNode("S", "s", {innermost});
  type.root = treeNode("MonoBehaviour", "Base", {innermost});
  TreeNode shallow = treeNode("MonoBehaviour", "Base", {treeNode("S", "s", {treeNode("int", "leaf")})});
  gh::fixtures::TypeEntry fine;
  fine.classId = 115;
  fine.root = shallow;
  f.types = {type, fine};
  const bool little = gh::fixtures::objectsLittleEndian(f);
  gh::fixtures::ObjectEntry deep;
  deep.pathId = 1;
  deep.typeKey = deep.classId = 114;
  deep.data = ByteWriter(!little).i32(5).bytes;
  gh::fixtures::ObjectEntry flat = deep;
  flat.pathId = 2;
  flat.typeKey = flat.classId = 115;
  f.objects = {deep, flat};
  const Outcome o = run("--json " + q(write("deep.bundle", gh::fixtures::rawContainer({{"CAB", gh::fixtures::serializedFile(f)}}))));
  ASSERT_EQ(o.status, 0) << o.err;
  const Json dictionaries = Json::parse(o.out)["members"][0]["asset"]["dictionaries"];
  ASSERT_EQ(dictionaries.size(), 2u);
  EXPECT_NE(dictionaries[0].value("error", "").find("deeper than 256 levels"), std::string::npos) << dictionaries[0];
  EXPECT_EQ(dictionaries[1]["value"], Json::parse(R"({"s": {"leaf": 5}})"));
}

TEST_F(BundleCommandTest, Lz4EnvelopeIsUnwrappedForTheExactExtensionOnly) {
  const Bytes envelope = gh::fixtures::lz4Envelope(sampleBundle());
  const Outcome unwrapped = run("--json " + q(write("sample.lz4", envelope)));
  ASSERT_EQ(unwrapped.status, 0) << unwrapped.err;
  EXPECT_EQ(Json::parse(unwrapped.out)["members"].size(), 4u);
  // Read as a container, the envelope's header is no signature the reader knows.
  const Outcome upper = run("--json " + q(write("sample.LZ4", envelope)));
  EXPECT_EQ(upper.status, 1);
  EXPECT_NE(upper.err.find("not an asset bundle (signature "), std::string::npos) << upper.err;
}

TEST_F(BundleCommandTest, ExtractKeepsHostileNamesInsideTheDirectory) {
  std::vector<gh::fixtures::Member> members = sampleMembers();
  // Pairs of member name and expected file. Leading slashes and ".." parts are dropped, not
  // resolved, and backslashes separate parts too. A repeated name gets "~2". "x/y" becomes "x_y"
  // because x is already a file. ".." leaves nothing, so the member index serves: 4 sample members
  // plus position 8 here gives 12.
  const std::vector<std::pair<std::string, std::string>> hostile = {
      {"../../escape", "escape"}, {"/abs/name", "abs/name"}, {"a/../../b", "a/b"}, {"..\\..\\win", "win"},
      {"dup", "dup"},             {"dup", "dup~2"},          {"x", "x"},           {"x/y", "x_y"},
      {"..", "member_12"},        {"CAB-main.textures", "CAB-main.textures"}};
  // Each file holds its own index three times, so the content shows which member landed where; the
  // two named dup hold 4s and 5s.
  for (size_t i = 0; i < hostile.size(); ++i) members.push_back({hostile[i].first, Bytes(3, static_cast<uint8_t>(i))});
  // Two levels below dir_, so "../../escape" taken literally would land in dir_ itself, where the
  // checks below can find it.
  const fs::path out = dir_ / "x" / "out";
  const Outcome o = run(q(write("sample.bundle", sampleBundle(members))) + " --extract " + q(out));
  ASSERT_EQ(o.status, 0) << o.err;

  EXPECT_EQ(slurp(out / "CAB-main"), std::string(members[0].data.begin(), members[0].data.end()));
  // "archive:" is kept as an ordinary directory name.
  EXPECT_EQ(fs::file_size(out / "archive:" / "CAB-main" / "CAB-main.resS"), 64u);
  for (size_t i = 0; i < hostile.size(); ++i) {
    SCOPED_TRACE(hostile[i].first);
    EXPECT_EQ(slurp(out / hostile[i].second), std::string(3, static_cast<char>(i)));
  }
  // Nothing was written outside the directory.
  EXPECT_FALSE(fs::exists(dir_ / "escape"));
  EXPECT_FALSE(fs::exists(dir_ / "x" / "escape"));
  EXPECT_FALSE(fs::exists(dir_ / "b"));
  // canonical resolves links and "..", and the closing slash stops a sibling such as "out2" from
  // matching as a prefix.
  const std::string root = fs::canonical(out).string() + "/";
  for (const auto& entry : fs::recursive_directory_iterator(out))
    EXPECT_EQ(fs::canonical(entry.path()).string().rfind(root, 0), 0u) << entry.path();

  // A member already took "CAB-main.textures", so the textures go next to it.
  const fs::path textures = out / "CAB-main.textures~2";
  // The .raw file keeps the stored row order; only the PNG is turned upright.
  EXPECT_EQ(slurp(textures / "2.raw"), std::string(kPixels.begin(), kPixels.end()));
  EXPECT_FALSE(fs::exists(textures / "-7.raw"));

  int w = 0, h = 0, n = 0;
  const std::string png = slurp(textures / "2.png");
  // The final 4 asks for RGBA whatever the file holds, so 2x2 pixels are 16 bytes.
  stbi_uc* rgba = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png.data()), static_cast<int>(png.size()), &w,
                                        &h, &n, 4);
  ASSERT_NE(rgba, nullptr);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 2);
  // The top row of the picture is the last stored row.
  Bytes flipped(kPixels.begin() + 8, kPixels.end());
  // A row is 2 pixels of 4 bytes, so swapping the two 8-byte halves turns the picture over.
  flipped.insert(flipped.end(), kPixels.begin(), kPixels.begin() + 8);
  EXPECT_EQ(Bytes(rgba, rgba + 16), flipped);
  stbi_image_free(rgba);

  // ASTC through the block decoder: blue and white blocks are stored last, so
  // they form the top of the picture.
  const std::string astc = slurp(textures / "3.png");
  rgba = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(astc.data()), static_cast<int>(astc.size()), &w, &h,
                               &n, 4);
  ASSERT_NE(rgba, nullptr);
  // Assertions, not expectations: pixel() below assumes 8x8 and reads up to byte 256.
  ASSERT_EQ(w, 8);
  ASSERT_EQ(h, 8);
  auto pixel = [&](int x, int y) { return Bytes(rgba + (y * 8 + x) * 4, rgba + (y * 8 + x) * 4 + 4); };
  // One pixel from each of the four blocks, so a wrong block order or a missing flip would show.
  // For (7, 3) the bytes start at (3 * 8 + 7) * 4 = 124.
  EXPECT_EQ(pixel(0, 0), (Bytes{0, 0, 255, 255}));
  EXPECT_EQ(pixel(7, 3), (Bytes{255, 255, 255, 255}));
  EXPECT_EQ(pixel(0, 4), (Bytes{255, 0, 0, 255}));
  EXPECT_EQ(pixel(7, 7), (Bytes{0, 255, 0, 255}));
  stbi_image_free(rgba);
  EXPECT_NE(o.out.find(" file(s) written under "), std::string::npos);
}

TEST_F(BundleCommandTest, UnreadableContainersExitWithOneLineError) {
  // An LZ4 block whose match reaches before the start of the output.
  ByteWriter table;
  table.zeros(16).i32(1).i32(200).i32(5).i16(2).i32(1).i64(0).i64(200).i32(0).strz("m");
  ByteWriter bad;
  bad.strz("UnityFS").i32(6).strz("p").strz("e").i64(0);
  bad.i32(static_cast<int32_t>(table.size())).i32(static_cast<int32_t>(table.size())).i32(0);
  bad.raw(table.bytes).raw(Bytes{0x1F, 0x01, 0xFF, 0xFF, 0x00});
  Bytes truncated = sampleBundle();
  truncated.resize(truncated.size() / 2);
  ByteWriter newerFormat;
  newerFormat.strz("UnityFS").i32(7).strz("5.x.x").strz("2020.1.0f1").i64(0);
  fs::create_directory(dir_ / "folder.bundle");
  const struct {
    const char* label;
    std::string arguments;
    std::string error;
  } cases[] = {
      {"missing file", q(dir_ / "none.bundle"), "none.bundle: no such file\n"},
      {"a directory", q(dir_ / "folder.bundle"), "folder.bundle: is a directory\n"},
      {"empty file", q(write("empty.bundle", {})), "empty.bundle: not an asset bundle (signature \"\")\n"},
      {"control characters and quotes are escaped",
       q(write("text.bundle", Bytes{'\x1b', '[', '2', 'J', '"', '\\', 'a', '\n', 0})),
       "text.bundle: not an asset bundle (signature \"\\x1b[2J\\\"\\\\a\\x0a\")\n"},
      {"a long signature is cut", q(write("long.bundle", Bytes(100, 'A'))),
       "(signature \"" + std::string(24, 'A') + "...\")\n"},
      {"newer container format", q(write("newer.bundle", newerFormat.bytes)),
       "newer.bundle: UnityFS format 7 is not one this reader supports (format 6)\n"},
      {"malformed LZ4", "--json " + q(write("bad.bundle", bad.bytes)), "malformed LZ4 data in block 0"},
      {"truncated LZMA blocks", q(write("cut.bundle", truncated)) + " --extract " + q(dir_ / "never"), "LZMA"},
      {"an extract directory under a file", q(write("sample.bundle", sampleBundle())) + " --extract " +
           q(write("plain", {}) / "out"),
       "cannot make the directory " + (dir_ / "plain" / "out").string() + ": Not a directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Outcome o = run(c.arguments);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    ASSERT_FALSE(o.err.empty());
    EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;
    EXPECT_EQ(o.err.rfind("gamehost: bundle ", 0), 0u) << o.err;
    EXPECT_NE(o.err.find(c.error), std::string::npos) << o.err;
  }
  EXPECT_FALSE(fs::exists(dir_ / "never"));
}

}  // namespace
