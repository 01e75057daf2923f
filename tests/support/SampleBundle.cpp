/*
 * Turns a description of textures and named numbers into the bytes of one serialized file, then
 * wraps that file as the sole member of a block container laid out as the caller asks.
 */
#include "support/SampleBundle.h"

namespace gh::fixtures {
namespace {

// MonoBehaviour { string m_Name; int value; }
TreeNode dictionaryTree() {
  const TreeNode array =
      treeNode("Array", "Array", {treeNode("int", "size", {}, 0, 4), treeNode("char", "data", {}, 0, 1)}, 0x4000);
  return treeNode("MonoBehaviour", "Base", {treeNode("string", "m_Name", {array}), treeNode("int", "value", {}, 0, 4)});
}

}  // namespace

Bytes sampleSerializedFile(const SampleBundle& bundle) {
  SerializedFile file;
  file.generation = bundle.generation;
  file.version = bundle.version;
  TypeEntry texture;
  texture.classId = 28;
  TypeEntry dictionary;
  dictionary.classId = 213;
  dictionary.root = dictionaryTree();
  file.types = {texture, dictionary};
  const bool little = objectsLittleEndian(file);
  int64_t pathId = 1;
  for (TextureObjectFields spec : bundle.textures) {
    // `spec` is a copy, so the caller's bundle stays unchanged; its `version` is kept, not taken
    // from the bundle.
    spec.generation = bundle.generation;
    ObjectEntry object;
    object.pathId = pathId++;
    object.typeKey = 28;
    object.classId = 28;
    object.typeIndex = 0;
    object.data = textureObject(spec, little);
    file.objects.push_back(std::move(object));
  }
  for (const SampleDictionary& entry : bundle.dictionaries) {
    ObjectEntry object;
    object.pathId = pathId++;
    object.typeKey = 213;
    object.classId = 213;
    // Position in `file.types`, so it must follow any reordering there.
    object.typeIndex = 1;
    // Same field order as dictionaryTree(). ByteWriter takes a big-endian flag, hence the
    // negation. Name "abc" gives 4 + 3 + 1 padding + 4 = 12 bytes.
    object.data = ByteWriter(!little).alignedString(entry.name).i32(entry.value).bytes;
    file.objects.push_back(std::move(object));
  }
  return serializedFile(file);
}

Bytes sampleBundle(const SampleBundle& bundle) {
  return blockContainer({{bundle.memberName, sampleSerializedFile(bundle)}}, bundle.layout);
}

}  // namespace gh::fixtures
