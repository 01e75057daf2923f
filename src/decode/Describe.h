// `US::Describe`: reads a type-tree object into an object dictionary.
//
// The walk is deliberately simple and scripts depend on its shape: arrays
// keep only their last element, and nesting follows one "current" dictionary
// that falls back to the top one whenever the level drops.
#pragma once

#include <cstdint>
#include <span>

#include "decode/AF.h"
#include "decode/EndianBinaryReader.h"
#include "decode/ObjectDictionary.h"

namespace US {

// How many compound nodes (the only nodes that read nothing) one walk may
// visit, besides two per node of the tree and 1024 more: a hostile tree can
// repeat thousands of them for every byte of an array element. Legal objects
// visit a few per byte read; the ceiling bounds the time a walk can take
// whatever the size of the data.
struct TreeWalkBudget {
  int64_t emptyVisitsPerByte = 256;
  int64_t maxEmptyVisits = int64_t{1} << 26;
};

class Describe {
 public:
  // Reads `asset` at its offset by the type tree of its Type1; an object
  // without a type tree leaves `dic` empty.
  static void collect(const APD& asset, ObjectDictionary& dic);
  // Raises DecodeError when the walk goes over `budget`: the tree cannot fit
  // the data.
  static void ReadClassStruct(ObjectDictionary& parent, std::span<ClassMember> members, EndianBinaryReader& a_Stream,
                              TreeWalkBudget budget = {});
  // The element nodes of the "Array" node at `index`: from index + 2 up to the
  // first node at `level` or above. The nodes are the tree's own.
  static std::span<ClassMember> ReadArray(std::span<ClassMember> members, int32_t level, size_t index);
  // Marks the first node from `index` on whose Level is at most `level`.
  static void SetAlignBefore(std::span<ClassMember> members, int32_t level, size_t index);
};

}  // namespace US
