// `US::AF`: the metadata of one serialized asset file (generations 6 to 9 and
// 14 to 17): header, engine version, type trees, object table and referenced
// files. Parsing never throws; a file that cannot be read stays invalid.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "decode/EndianBinaryReader.h"
#include "decode/OrderedMap.h"

namespace US {

class AF;

// One node of a type tree, below the root, in depth-first pre-order.
struct ClassMember {
  int32_t Level = 0;  // depth below the root: the root's children have 0
  std::string Type;
  std::string Name;
  int32_t Size = 0;
  int32_t Flag = 0;  // 0x4000: align to 4 bytes after this field
  // Set by Describe while reading and kept in the tree afterwards.
  bool alignBefore = false;
};

struct ClassStruct {
  int32_t ID = 0;  // the type key
  std::vector<ClassMember> members;
};

// One object of a file.
struct APD {
  int64_t m_PathID = 0;
  uint32_t Offset = 0;  // absolute position of the object's bytes
  int32_t Size = 0;
  int32_t Type1 = 0;   // type key into ClassStructures
  uint16_t Type2 = 0;  // class id (28 texture, 141 build settings, ...)
  int32_t fullSize = 0;
  AF* sourceFile = nullptr;
};

struct PPtr {
  int32_t m_FileID = -1;
  int64_t m_PathID = 0;
};

struct PPtrHelpers {
  // The file index is read and discarded; the path id is 32-bit before
  // generation 14 and 64-bit from then on.
  static PPtr ReadPPtr(AF& file);
};

// The build-settings object of generation-6 files, read for its version.
class BS {
 public:
  explicit BS(const APD& asset);
  std::string m_Version;
};

class AF {
 public:
  struct UnityShared {
    int32_t Index = -1;
    std::string aName;
    std::string fileName;
  };

  AF(std::string fullName, std::shared_ptr<EndianBinaryReader> fileStream);
  // Objects point back at their file.
  AF(const AF&) = delete;
  AF& operator=(const AF&) = delete;

  std::shared_ptr<EndianBinaryReader> a_Stream;
  std::string filePath;
  std::string fileName;
  int32_t fileGen = 0;
  bool valid = false;
  std::string m_Version = "2.5.0f5";
  std::vector<int32_t> version{0, 0, 0, 0};
  std::vector<std::string> buildType;
  int32_t platform = 0x06000000;
  // Path id -> object, iterated in object-table order.
  gh::OrderedMap<int64_t, APD> preloadTable;
  std::vector<UnityShared> sharedAssetsList;
  std::map<int32_t, ClassStruct> ClassStructures;
  bool baseDefinitions = false;
  // Generation 16+: (type key, class id) in file order, indexed by objects.
  std::vector<std::pair<int32_t, int32_t>> classIDs;
  // Why parsing stopped when `valid` is false (host diagnostics; empty for an
  // unsupported generation).
  std::string parseError;

  static const std::array<std::string, 11> buildTypeSplit;
  // The 101 common names of generation 14+ type trees, keyed by offset.
  static const std::map<int32_t, std::string>& baseStrings();

  // Whether generation `gen` is one this reader understands.
  static bool supportsGeneration(int32_t gen);
  // The digits of a version text, one number per digit, with no year folding.
  static std::vector<int32_t> versionDigits(const std::string& text);
  // The version text split at "." and the digits, empty parts dropped.
  static std::vector<std::string> splitBuildType(const std::string& text);

 private:
  void parse();
  void readOldTypeTree(std::vector<ClassMember>& members, int32_t childCount);
  void readBase5();
  std::string resolveName(uint16_t offset, uint16_t selector, const std::u16string& block);
};

// Generation-6 files carry no version of their own: unless the bundle's file
// name (the text after its last "/") is "mainData", a valid one takes the
// container's engine version, without the 2017 folding. An absent bundle path
// counts as another name.
void applyContainerVersion(AF& asset, const std::string& versionEngine, const std::optional<std::string>& bundlePath);

}  // namespace US
