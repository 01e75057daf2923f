// A whole bundle in one call: one serialized file holding textures and
// class-213 objects (each with a name and a number), in a UnityFS container.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/AssetWriter.h"

namespace gh::fixtures {

struct SampleDictionary {
  std::string name;
  int32_t value = 0;
};

struct SampleBundle {
  std::vector<TextureObjectFields> textures;
  std::vector<SampleDictionary> dictionaries;
  std::string memberName = "CAB-sample";
  BlockLayout layout;
  // Serialized file generation and engine version of the member.
  int32_t generation = 17;
  std::string version = "5.6.3f1";
};

// The member file alone, and the container around it. Textures come first in
// the object table, then the dictionaries, path ids counting from 1.
Bytes sampleSerializedFile(const SampleBundle& bundle);
Bytes sampleBundle(const SampleBundle& bundle);

}  // namespace gh::fixtures
