// Writes the seed corpus of fuzz_decode into the directory given: containers
// of every family and serialized files of every generation, built by the
// tests' fixture writer, each behind the entry-point byte the target reads.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/AssetWriter.h"

namespace {

namespace fs = std::filesystem;
using gh::Bytes;
using gh::fixtures::TreeNode;

// Flags come last because few nodes need them. In sampleFile the two nodes given 0x4000 are those
// whose data is followed by align(4).
TreeNode node(std::string type, std::string name, std::vector<TreeNode> children = {}, int32_t flags = 0) {
  TreeNode n;
  n.type = std::move(type);
  n.name = std::move(name);
  n.children = std::move(children);
  n.flags = flags;
  return n;
}

// Builds one serialized file with two objects, a MonoBehaviour described by a type tree and a
// texture, so that a single seed reaches both the tree-driven reading and the texture reading in
// the fuzz target.
Bytes sampleFile(int32_t generation, int32_t platform) {
  gh::fixtures::SerializedFile f;
  f.generation = generation;
  f.platform = platform;
  f.version = generation == 17 ? "2017.4.3f1" : "5.6.3f1";
  // Asked once the generation and platform are set, since the answer is taken from f. Both object
  // bodies below must be written in this byte order.
  const bool little = gh::fixtures::objectsLittleEndian(f);
  gh::fixtures::TypeEntry behaviour;
  behaviour.classId = 114;
  behaviour.scriptIndex = 0;
  // The order of these nodes is the order in which the object's bytes are written below; change
  // the two together.
  behaviour.root = node(
      "MonoBehaviour", "Base",
      {node("string", "m_Name", {node("Array", "Array", {node("int", "size"), node("char", "data")})}),
       node("vector", "m_List", {node("Array", "Array", {node("int", "size"), node("UInt8", "data")})}, 0x4000),
       node("Vector2f", "m_Pos", {node("float", "x"), node("float", "y")}), node("bool", "m_On", {}, 0x4000),
       node("TypelessData", "m_Blob", {node("int", "size"), node("UInt8", "data")})});
  gh::fixtures::TypeEntry texture;
  texture.classId = 28;
  f.types = {behaviour, texture};
  gh::fixtures::ObjectEntry a;
  a.pathId = 1;
  // From generation 16 on the key is -1 and typeIndex 0 points at the behaviour in f.types; older
  // generations carry the class id 114 here.
  a.typeKey = generation >= 16 ? -1 : 114;
  a.classId = 114;
  a.typeIndex = 0;
  gh::fixtures::ByteWriter w(!little);
  // Follows the tree field by field: m_Name "seed"; m_List with count 3, bytes 1, 2, 3 and one
  // byte of padding; m_Pos (1, 2); m_On as 1 plus padding; m_Blob with size 2 and bytes 9, 9.
  w.alignedString("seed").i32(3).u8(1).u8(2).u8(3).align(4).f32(1).f32(2).u8(1).align(4).i32(2).u8(9).u8(9);
  a.data = w.bytes;
  gh::fixtures::ObjectEntry t;
  t.pathId = 2;
  t.typeKey = 28;
  t.classId = 28;
  t.typeIndex = 1;
  gh::fixtures::TextureSpec spec;
  spec.generation = generation;
  spec.platform = platform;
  // Has to agree with the version string in f.version: 2017.4 for generation 17, 5.6 for the
  // others.
  spec.version = generation == 17 ? std::vector<int32_t>{2017, 4} : std::vector<int32_t>{5, 6};
  spec.pixels = Bytes(16, 0x5A);
  t.data = gh::fixtures::textureObject(spec, little);
  f.objects = {a, t};
  f.shared = {{"", "library/unity default resources"}};
  return gh::fixtures::serializedFile(f);
}

// The target takes the first byte modulo 2: 1 sends the rest to the serialized-file reader, 0 to
// the container reader. Binary mode keeps the bytes unchanged on platforms that translate line
// ends.
void write(const fs::path& dir, const std::string& name, uint8_t entry, const Bytes& bytes) {
  Bytes out{entry};
  out.insert(out.end(), bytes.begin(), bytes.end());
  std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(out.data()),
                                                    static_cast<std::streamsize>(out.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const fs::path dir = argv[1];
  fs::create_directories(dir);
  for (int32_t gen : {6, 7, 8, 9, 14, 15, 16, 17}) {
    write(dir, "file-gen" + std::to_string(gen), 1, sampleFile(gen, 13));
  }
  write(dir, "file-platform-minus-2", 1, sampleFile(17, -2));
  // Two members of different generations, so one container seed leads the target through both file
  // layouts.
  const std::vector<gh::fixtures::Member> members = {{"CAB-a", sampleFile(17, 13)}, {"CAB-b", sampleFile(9, 13)}};
  using gh::fixtures::Compression;
  // The first argument sets the compression of the block table, the second that of the data
  // blocks; fs-lz4 uses a different one for each.
  auto layout = [](Compression table, Compression blocks, bool atEnd, std::string signature = "UnityFS") {
    gh::fixtures::BlockLayout l;
    l.signature = std::move(signature);
    l.tableCompression = table;
    l.blockCompression = blocks;
    l.tableAtEnd = atEnd;
    l.blockSize = 512;
    return l;
  };
  write(dir, "raw", 0, gh::fixtures::rawContainer(members));
  write(dir, "web", 0, gh::fixtures::webContainer(members));
  write(dir, "fs-lz4", 0, gh::fixtures::blockContainer(members, layout(Compression::Lz4HC, Compression::Lz4, false)));
  write(dir, "fs-lzma", 0, gh::fixtures::blockContainer(members, layout(Compression::Lzma, Compression::Lzma, false)));
  write(dir, "fs-stored-end", 0,
        gh::fixtures::blockContainer(members, layout(Compression::None, Compression::None, true)));
  // The same block layout under another signature, combining a compressed table at the end with
  // stored blocks.
  write(dir, "web-format6", 0,
        gh::fixtures::blockContainer(members, layout(Compression::Lz4HC, Compression::None, true, "UnityWeb")));
  return 0;
}
