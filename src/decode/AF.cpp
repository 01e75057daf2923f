/*
 * Parses the metadata of a serialized asset file: engine version, platform, type trees, object
 * table and references to other files. The AF constructor runs parse, which reads a_Stream
 * strictly in sequence, so even unused fields must be consumed to keep later reads aligned. Type
 * trees go to ClassStructures, objects to preloadTable and references to sharedAssetsList, whose
 * slot 0 is the file itself. The layout depends on fileGen, which is read first and tested
 * throughout. applyContainerVersion works on an already parsed file and replaces the version of
 * some generation 6 files.
 */
#include "decode/AF.h"


#include "decode/DecodeError.h"
#include "platform/Utf8.h"

namespace US {
namespace {

constexpr uint16_t kBuildSettingsClass = 141;
// Matches the reads per node in readBase5: 2 + 1 + 1 bytes, four 2-byte fields and three 4-byte
// fields make 24. A change to those reads must be matched here, since this size locates the string
// block.
constexpr int32_t kNodeRecordSize = 24;

// In this order, each followed by a 0 byte; a name's key is its offset.
constexpr std::array<const char*, 101> kCommonNames = {
    "AABB", "AnimationClip", "AnimationCurve", "AnimationState", "Array", "Base", "BitField", "bitset", "bool",
    "char", "ColorRGBA", "Component", "data", "deque", "double", "dynamic_array", "FastPropertyName", "first",
    "float", "Font", "GameObject", "Generic Mono", "GradientNEW", "GUID", "GUIStyle", "int", "list", "long long",
    "map", "Matrix4x4f", "MdFour", "MonoBehaviour", "MonoScript", "m_ByteSize", "m_Curve",
    "m_EditorClassIdentifier", "m_EditorHideFlags", "m_Enabled", "m_ExtensionPtr", "m_GameObject", "m_Index",
    "m_IsArray", "m_IsStatic", "m_MetaFlag", "m_Name", "m_ObjectHideFlags", "m_PrefabInternal",
    "m_PrefabParentObject", "m_Script", "m_StaticEditorFlags", "m_Type", "m_Version", "Object", "pair",
    "PPtr<Component>", "PPtr<GameObject>", "PPtr<Material>", "PPtr<MonoBehaviour>", "PPtr<MonoScript>",
    "PPtr<Object>", "PPtr<Prefab>", "PPtr<Sprite>", "PPtr<TextAsset>", "PPtr<Texture>", "PPtr<Texture2D>",
    "PPtr<Transform>", "Prefab", "Quaternionf", "Rectf", "RectInt", "RectOffset", "second", "set", "short", "size",
    "SInt16", "SInt32", "SInt64", "SInt8", "staticvector", "string", "TextAsset", "TextMesh", "Texture",
    "Texture2D", "Transform", "TypelessData", "UInt16", "UInt32", "UInt64", "UInt8", "unsigned int",
    "unsigned long long", "unsigned short", "vector", "Vector2f", "Vector3f", "Vector4f",
    "m_ScriptingClassIdentifier", "Gradient", "Type*"};

std::string fileNamePart(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

const std::array<std::string, 11> AF::buildTypeSplit = {".", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};

// Keys are running byte offsets: "AABB" is 0, "AnimationClip" is 4 + 1 = 5, "AnimationCurve" is 5
// + 13 + 1 = 19. Inserting, removing or reordering a name shifts the keys of those after it.
const std::map<int32_t, std::string>& AF::baseStrings() {
  static const std::map<int32_t, std::string> table = [] {
    std::map<int32_t, std::string> names;
    int32_t offset = 0;
    for (const char* name : kCommonNames) {
      names.emplace(offset, name);
      offset += static_cast<int32_t>(std::char_traits<char>::length(name)) + 1;
    }
    return names;
  }();
  return table;
}

// Accepts the same generations as the switch in parse; the two must change together.
bool AF::supportsGeneration(int32_t gen) { return (gen >= 6 && gen <= 9) || (gen >= 14 && gen <= 17); }

// Each digit becomes its own entry, so "5.3.4f1" gives 5, 3, 4, 1 and a number such as 12 gives 1,
// 2.
std::vector<int32_t> AF::versionDigits(const std::string& text) {
  std::vector<int32_t> digits;
  for (char c : text)
    if (c >= '0' && c <= '9') digits.push_back(c - '0');
  return digits;
}

// Keeps only the runs between separators and drops empty ones: "5.3.4f1" yields the single part
// "f".
std::vector<std::string> AF::splitBuildType(const std::string& text) {
  // Every separator of buildTypeSplit is one character: "." or a digit.
  std::vector<std::string> parts;
  std::string part;
  for (char c : text) {
    if (c == '.' || (c >= '0' && c <= '9')) {
      if (!part.empty()) parts.push_back(std::move(part));
      // A moved-from string has an unspecified value, so it is cleared before the next run is
      // collected.
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  if (!part.empty()) parts.push_back(std::move(part));
  return parts;
}

PPtr PPtrHelpers::ReadPPtr(AF& file) {
  EndianBinaryReader& reader = *file.a_Stream;
  PPtr pointer;
  // Read only to move past it; the returned pointer carries just the path ID, which is 4 bytes
  // wide before generation 14 and 8 from then on.
  reader.ReadInt32();
  pointer.m_PathID = file.fileGen < 14 ? reader.ReadInt32() : reader.ReadInt64();
  return pointer;
}

// Moves the file's shared stream to the object and leaves it there, so the caller must restore the
// position. The counted strings in front have variable length and have to be read one by one to
// reach the version.
BS::BS(const APD& asset) {
  EndianBinaryReader& reader = *asset.sourceFile->a_Stream;
  reader.setPosition(asset.Offset);
  const int32_t count = reader.ReadInt32();
  for (int32_t i = 0; i < count; ++i) reader.ReadAlignedString(reader.ReadInt32());
  reader.skip(4);
  m_Version = reader.ReadAlignedString(reader.ReadInt32());
}

AF::AF(std::string fullName, std::shared_ptr<EndianBinaryReader> fileStream)
    : a_Stream(std::move(fileStream)), filePath(std::move(fullName)), fileName(fileNamePart(filePath)) {
  // Slot 0 must exist before parse, which writes to it; referenced files therefore start at index
  // 1.
  sharedAssetsList.push_back(UnityShared{-1, "", fileName});
  try {
    parse();
  } catch (const std::exception& e) {
    // A failure does not leave the constructor as an exception. Tables filled before it keep their
    // entries, so check valid before using them.
    valid = false;
    parseError = failureReport(e);
  }
}

void AF::parse() {
  EndianBinaryReader& reader = *a_Stream;
  const int32_t metadataSize = reader.ReadInt32();
  const int32_t fileSize = reader.ReadInt32();
  fileGen = reader.ReadInt32();
  const uint32_t dataOffset = reader.ReadUInt32();
  sharedAssetsList[0].fileName = fileName;

  // For generations 6 to 8 the metadata ends the file: size 1000 with 300 bytes of metadata starts
  // at 700. Unsigned subtraction wraps on bad sizes instead of overflowing a signed value.
  const auto metadataStart = static_cast<int32_t>(static_cast<uint32_t>(fileSize) - static_cast<uint32_t>(metadataSize));
  switch (fileGen) {
    case 6:
      reader.setPosition(metadataStart);
      reader.skip(1);
      break;
    case 7:
      reader.setPosition(metadataStart);
      reader.skip(1);
      m_Version = reader.ReadStringToNull();
      break;
    case 8:
      reader.setPosition(metadataStart);
      reader.skip(1);
      m_Version = reader.ReadStringToNull();
      platform = reader.ReadInt32();
      break;
    case 9:
      reader.skip(4);
      m_Version = reader.ReadStringToNull();
      platform = reader.ReadInt32();
      break;
    case 14:
    case 15:
    case 16:
    case 17:
      reader.skip(4);
      m_Version = reader.ReadStringToNull();
      platform = reader.ReadInt32();
      baseDefinitions = reader.ReadBoolean();
      break;
    default:
      // An unsupported generation ends here without an exception, so parseError is not filled in
      // and valid is not set to true.
      return;
  }
  // A platform number above 255 was written in the other byte order; so was
  // everything after it.
  if (static_cast<uint32_t>(platform) > 255) {
    // For example, 19 stored as 13 00 00 00 in hex reads as 0x13000000 and swaps back to 19. The
    // unsigned comparison also catches negative values.
    platform = static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(platform)));
    reader.endian = EndianType::LittleEndian;
  }

  const int32_t typeCount = reader.ReadInt32();
  for (int32_t t = 0; t < typeCount; ++t) {
    if (fileGen <= 13) {
      const int32_t classId = reader.ReadInt32();
      // The root has the same record as its descendants: two strings, five 4-byte fields, then the
      // child count. Only the count is kept, and the tree stores the nodes below the root.
      reader.ReadStringToNull();
      reader.ReadStringToNull();
      reader.skip(20);
      const int32_t childCount = reader.ReadInt32();
      ClassStruct tree{classId, {}};
      readOldTypeTree(tree.members, childCount);
      if (!ClassStructures.emplace(classId, std::move(tree)).second)
        throw DecodeError(messages::duplicateClassId(classId));
    } else {
      readBase5();
    }
  }
  if (fileGen >= 7 && fileGen <= 13) reader.skip(4);

  const int32_t objectCount = reader.ReadInt32();
  for (int32_t i = 0; i < objectCount; ++i) {
    // Entries from generation 14 on start on a 4-byte boundary; the single extra byte of
    // generation 15 makes this necessary again for each entry.
    if (fileGen >= 14) reader.AlignStream(4);
    APD object;
    object.m_PathID = fileGen < 14 ? reader.ReadInt32() : reader.ReadInt64();
    // Stored offsets are relative to the data section; adding dataOffset gives a position in the
    // stream.
    object.Offset = reader.ReadUInt32() + dataOffset;
    object.Size = reader.ReadInt32();
    if (fileGen >= 16) {
      // The index refers to classIDs in the order readBase5 filled it, so the type table must be
      // complete first. The pair holds the type key, which is negative for script types, and then
      // the class ID.
      const int32_t typeIndex = reader.ReadInt32();
      if (typeIndex < 0 || static_cast<size_t>(typeIndex) >= classIDs.size())
        throw DecodeError(messages::badTypeIndex(typeIndex, classIDs.size()));
      object.Type1 = classIDs[static_cast<size_t>(typeIndex)].first;
      object.Type2 = static_cast<uint16_t>(classIDs[static_cast<size_t>(typeIndex)].second);
    } else {
      object.Type1 = reader.ReadInt32();
      object.Type2 = reader.ReadUInt16();
      reader.skip(2);
    }
    if (fileGen == 15) reader.skip(1);
    object.sourceFile = this;
    object.fullSize = object.Size;
    if (!preloadTable.insert(object.m_PathID, object)) throw DecodeError(messages::duplicatePathId(object.m_PathID));
    if (object.Type2 == kBuildSettingsClass && fileGen == 6) {
      // Generation 6 has no version string in its metadata, so it is read from this object. The
      // position is saved because BS leaves the stream inside the object data.
      const int64_t back = reader.Position();
      m_Version = BS(object).m_Version;
      reader.setPosition(back);
    }
  }

  // Runs after the object loop because generation 6 learns its version there.
  buildType = splitBuildType(m_Version);
  version = versionDigits(m_Version);
  // Year versions are written as their digits; 2017 is folded back into one number.
  if (version.size() >= 4 && version[0] == 2 && version[1] == 0 && version[2] == 1 && version[3] == 7) {
    // "2017.1.0f3" arrives as 2, 0, 1, 7, 1, 0, 3 and becomes 2017, 1, 0, 3.
    std::vector<int32_t> folded{2017};
    folded.insert(folded.end(), version.begin() + 4, version.end());
    version = std::move(folded);
  }

  if (fileGen >= 14) {
    const int32_t count = reader.ReadInt32();
    for (int32_t i = 0; i < count; ++i) {
      // These entries are not kept; they are read only to reach the shared file list.
      reader.ReadInt32();
      reader.AlignStream(4);
      reader.ReadInt64();
    }
  }

  const int32_t sharedCount = reader.ReadInt32();
  for (int32_t i = 0; i < sharedCount; ++i) {
    UnityShared shared;
    shared.aName = reader.ReadStringToNull();
    reader.skip(20);
    shared.fileName = reader.ReadStringToNull();
    for (char& c : shared.fileName)
      if (c == '/') c = '\\';
    sharedAssetsList.push_back(std::move(shared));
  }
  // Set last, so an exception at any earlier step cannot leave the file marked as parsed.
  valid = true;
}

// Pre-order nodes of the old layout, iteratively: a hostile nesting depth
// must not exhaust the stack.
void AF::readOldTypeTree(std::vector<ClassMember>& members, int32_t childCount) {
  EndianBinaryReader& reader = *a_Stream;
  // Holds the number of children still to read for each open level, so its depth gives the node's
  // Level. With childCount 2 and one child under the first node, the levels come out as 0, 1, 0. A
  // zero or negative count simply closes its level.
  std::vector<int32_t> pending{childCount};
  while (!pending.empty()) {
    if (pending.back() <= 0) {
      pending.pop_back();
      continue;
    }
    // Counted off before the node's own children are pushed, since afterwards back() is a
    // different level.
    --pending.back();
    ClassMember member;
    member.Level = static_cast<int32_t>(pending.size()) - 1;
    member.Type = reader.ReadStringToNull();
    member.Name = reader.ReadStringToNull();
    member.Size = reader.ReadInt32();
    reader.ReadInt32();
    reader.ReadInt32();
    reader.ReadInt32();
    member.Flag = reader.ReadInt32();
    const int32_t children = reader.ReadInt32();
    members.push_back(std::move(member));
    pending.push_back(children);
  }
}

void AF::readBase5() {
  EndianBinaryReader& reader = *a_Stream;
  const int32_t classId = reader.ReadInt32();
  int32_t typeKey = classId;
  if (fileGen >= 16) {
    reader.skip(1);
    const int16_t scriptIndex = reader.ReadInt16();
    // Maps script indexes to negative keys, clear of ordinary class IDs: 0 becomes -1 and 3
    // becomes -4.
    if (scriptIndex >= 0) typeKey = -1 - scriptIndex;
    // Added for every type, even when no tree follows, because objects refer to types by position.
    classIDs.emplace_back(typeKey, classId);
    // Looks ahead at the next 4 bytes and then steps back over them: a zero word moves the stream
    // 16 bytes on in total, any other value leaves it where it was.
    if (reader.ReadInt32() == 0) reader.skip(16);
    reader.skip(-4);
  }
  // Negative keys carry 16 more bytes, so 32 are skipped for them and 16 for the rest.
  if (typeKey < 0) reader.skip(16);
  reader.skip(16);
  if (!baseDefinitions) return;

  const int32_t nodeCount = reader.ReadInt32();
  const int32_t stringSize = reader.ReadInt32();
  if (nodeCount < 0 || stringSize < 0) throw DecodeError(messages::negativeTreeCount(nodeCount, stringSize));
  // Widened to 64 bits before multiplying, so a huge node count cannot overflow and slip past the
  // length check.
  const int64_t recordBytes = int64_t{nodeCount} * kNodeRecordSize;
  const int64_t remaining = reader.Length() - reader.Position();
  if (recordBytes + stringSize > remaining)
    throw DecodeError(messages::stringBlockTooShort(nodeCount, stringSize, remaining));
  // The names lie behind the node records, so the string block is read first and the stream then
  // rewound to the records.
  reader.skip(recordBytes);
  const gh::Bytes raw = reader.ReadBytes(stringSize);
  const std::u16string block = gh::utf8ToUtf16(raw.data(), raw.size());
  reader.skip(-(recordBytes + stringSize));

  ClassStruct tree{typeKey, {}};
  tree.members.reserve(static_cast<size_t>(nodeCount));
  for (int32_t i = 0; i < nodeCount; ++i) {
    reader.ReadUInt16();
    const uint8_t depth = reader.ReadByte();
    reader.ReadByte();
    const uint16_t typeOffset = reader.ReadUInt16();
    const uint16_t typeSelector = reader.ReadUInt16();
    const uint16_t nameOffset = reader.ReadUInt16();
    const uint16_t nameSelector = reader.ReadUInt16();
    ClassMember member;
    member.Size = reader.ReadInt32();
    const int32_t index = reader.ReadInt32();
    member.Flag = reader.ReadInt32();
    // The root is left out, but only after its whole record has been consumed.
    if (index == 0) continue;
    // With the root dropped, its direct children at depth 1 get Level 0, as in readOldTypeTree.
    member.Level = depth - 1;
    member.Type = resolveName(typeOffset, typeSelector, block);
    member.Name = resolveName(nameOffset, nameSelector, block);
    tree.members.push_back(std::move(member));
  }
  // The reads above end where the string block begins; it was already loaded, so step over it to
  // the next type.
  reader.skip(stringSize);
  // A later tree with the same key replaces the earlier one, whereas the older layout treats a
  // repeated class ID as an error.
  ClassStructures.insert_or_assign(typeKey, std::move(tree));
}

// A nonzero selector looks the offset up in the common names, so 5 gives "AnimationClip"; an
// offset that starts no name comes back as its decimal text. Selector 0 reads from the type's own
// block up to the next zero and throws if the offset is outside or no zero follows.
std::string AF::resolveName(uint16_t offset, uint16_t selector, const std::u16string& block) {
  if (selector != 0) {
    const auto& common = baseStrings();
    auto it = common.find(offset);
    return it != common.end() ? it->second : std::to_string(offset);
  }
  const size_t end = offset < block.size() ? block.find(u'\0', offset) : std::u16string::npos;
  if (end == std::u16string::npos) throw DecodeError(messages::stringOffsetOutside(offset, block.size()));
  return gh::utf16ToUtf8(std::u16string_view(block).substr(offset, end - offset));
}

void applyContainerVersion(AF& asset, const std::string& versionEngine, const std::optional<std::string>& bundlePath) {
  if (!asset.valid || asset.fileGen != 6) return;
  // Files named mainData keep the version they parsed themselves. Without a slash, npos + 1 wraps
  // to 0 and the whole path is compared, so "mainData" and "x/mainData" both match.
  if (bundlePath && bundlePath->substr(bundlePath->find_last_of('/') + 1) == "mainData") return;
  asset.m_Version = versionEngine;
  // Both derived fields are rebuilt so that they agree with the new m_Version.
  asset.version = AF::versionDigits(versionEngine);
  asset.buildType = AF::splitBuildType(versionEngine);
}

}  // namespace US
