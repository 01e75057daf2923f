// Writes the seed corpus of fuzz_decode into the directory given: containers
// of every family and serialized files of every generation, built by the
// tests' fixture writer, each behind the entry-point byte the target reads.
#include <cstdio>
#include <filesystem>
#include <string>

#include "support/AssetWriter.h"
#include "support/Files.h"

namespace {

namespace fs = std::filesystem;
using gh::Bytes;
using gh::fixtures::TreeNode;
using gh::fixtures::treeNode;

// Builds one serialized file with two objects, a MonoBehaviour described by a type tree and a
// texture, both in the byte order that generation and platform give.
Bytes sampleFile(int32_t generation, int32_t platform) {
  gh::fixtures::SerializedFile f;
  f.generation = generation;
  f.platform = platform;
  f.version = generation == 17 ? "2017.4.3f1" : "5.6.3f1";
  const bool little = gh::fixtures::objectsLittleEndian(f);
  gh::fixtures::TypeEntry behaviour;
  behaviour.classId = 114;
  behaviour.scriptIndex = 0;
  // The tree must match the bytes written into a.data field by field. The nodes flagged 0x4000,
  // m_List and m_On, are the ones whose data is followed by align(4).
  behaviour.root = treeNode(
      "MonoBehaviour", "Base",
      {treeNode("string", "m_Name", {treeNode("Array", "Array", {treeNode("int", "size"), treeNode("char", "data")})}),
       treeNode("vector", "m_List", {treeNode("Array", "Array", {treeNode("int", "size"), treeNode("UInt8", "data")})}, 0x4000),
       treeNode("Vector2f", "m_Pos", {treeNode("float", "x"), treeNode("float", "y")}), treeNode("bool", "m_On", {}, 0x4000),
       treeNode("TypelessData", "m_Blob", {treeNode("int", "size"), treeNode("UInt8", "data")})});
  gh::fixtures::TypeEntry texture;
  texture.classId = 28;
  // The order counts: typeIndex 0 and 1 in the objects below are positions in this list.
  f.types = {behaviour, texture};
  gh::fixtures::ObjectEntry a;
  a.pathId = 1;
  // Generation 15 still gets the class id 114 as its key, while 16 and 17 get -1.
  a.typeKey = generation >= 16 ? -1 : 114;
  a.classId = 114;
  a.typeIndex = 0;
  gh::fixtures::ByteWriter w(!little);
  // In tree order: m_Name "seed", m_List {1, 2, 3}, m_Pos (1, 2), m_On true, m_Blob {9, 9}.
  w.alignedString("seed").i32(3).u8(1).u8(2).u8(3).align(4).f32(1).f32(2).u8(1).align(4).i32(2).u8(9).u8(9);
  a.data = w.bytes;
  gh::fixtures::ObjectEntry t;
  t.pathId = 2;
  t.typeKey = 28;
  t.classId = 28;
  t.typeIndex = 1;
  gh::fixtures::TextureObjectFields spec;
  spec.generation = generation;
  spec.platform = platform;
  // Keep in step with f.version, which holds the same version as text.
  spec.version = generation == 17 ? std::vector<int32_t>{2017, 4} : std::vector<int32_t>{5, 6};
  spec.pixels = Bytes(16, 0x5A);
  t.data = gh::fixtures::textureObject(spec, little);
  f.objects = {a, t};
  f.shared = {{"", "library/unity default resources"}};
  return gh::fixtures::serializedFile(f);
}

// The target tests the entry byte modulo 2, so 1 sends the rest to readMember as a serialized file
// and 0 opens it as a container.
void write(const fs::path& dir, const std::string& name, uint8_t entry, const Bytes& bytes) {
  Bytes out{entry};
  out.insert(out.end(), bytes.begin(), bytes.end());
  gh::test::writeFile(dir / name, out);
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
  // Members of two generations let one container seed reach both layouts.
  const std::vector<gh::fixtures::Member> members = {{"CAB-a", sampleFile(17, 13)}, {"CAB-b", sampleFile(9, 13)}};
  for (const auto& [label, container] : gh::fixtures::everyContainerFamily(members)) {
    std::string name = label;
    // Each character is replaced on its own, so "a, b" becomes "a--b"; labels differing only in
    // spaces and commas would share a file name.
    for (char& c : name)
      if (c == ' ' || c == ',') c = '-';
    write(dir, name, 0, container);
  }
  return 0;
}
