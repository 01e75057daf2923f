#include "decode/Describe.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "decode/DecodeError.h"

namespace US {
namespace {

constexpr int32_t kAlignFlag = 0x4000;

enum class Kind { SInt8, UInt8, SInt16, UInt16, SInt32, UInt32, SInt64, UInt64, Float, Double, Bool, String, Array,
                  TypelessData, Compound };

Kind kindOf(const std::string& type) {
  static const std::unordered_map<std::string_view, Kind> kinds = {
      {"SInt8", Kind::SInt8},         {"UInt8", Kind::UInt8},
      {"short", Kind::SInt16},        {"SInt16", Kind::SInt16},
      {"UInt16", Kind::UInt16},       {"unsigned short", Kind::UInt16},
      {"int", Kind::SInt32},          {"SInt32", Kind::SInt32},
      {"UInt32", Kind::UInt32},       {"unsigned int", Kind::UInt32},
      {"Type*", Kind::UInt32},        {"long long", Kind::SInt64},
      {"SInt64", Kind::SInt64},       {"UInt64", Kind::UInt64},
      {"unsigned long long", Kind::UInt64}, {"float", Kind::Float},
      {"double", Kind::Double},       {"bool", Kind::Bool},
      {"string", Kind::String},       {"Array", Kind::Array},
      {"TypelessData", Kind::TypelessData}};
  auto it = kinds.find(type);
  return it == kinds.end() ? Kind::Compound : it->second;
}

ObjectValue readPrimitive(Kind kind, EndianBinaryReader& reader) {
  switch (kind) {
    case Kind::SInt8: return reader.ReadSByte();
    case Kind::UInt8: return reader.ReadByte();
    case Kind::SInt16: return reader.ReadInt16();
    case Kind::UInt16: return reader.ReadUInt16();
    case Kind::SInt32: return reader.ReadInt32();
    case Kind::UInt32: return reader.ReadUInt32();
    case Kind::SInt64: return reader.ReadInt64();
    case Kind::UInt64: return reader.ReadUInt64();
    case Kind::Float: return reader.ReadSingle();
    case Kind::Double: return reader.ReadDouble();
    default: return reader.ReadBoolean();
  }
}

// One ReadClassStruct call in progress. Array elements run as nested frames
// on an explicit stack, so deep type trees cannot exhaust the native stack.
struct Frame {
  std::span<ClassMember> members;
  size_t base;  // index of members[0] in the whole tree
  ObjectDictionary* parent;
  DictionaryRef parentHold;  // empty for the caller's own dictionary
  ObjectDictionary* current;
  DictionaryRef currentHold;
  int32_t previousLevel = -1;
  size_t i = 0;
  // Array element frames: how many more times to read the element, and the
  // state at the start of this reading (to spot a reading that changes nothing).
  int64_t repeatsLeft = 0;
  int64_t startPosition = 0;
  uint64_t marksAtStart = 0;
};

// Where the subtree of each node ends and where the element nodes of each
// "Array" node end, for the whole tree in linear time: nested arrays and
// aligned compounds would otherwise rescan the rest of the tree at every
// level, which is quadratic in the depth.
class TreeIndex {
 public:
  explicit TreeIndex(std::span<const ClassMember> members) : members_(members), nextNotDeeper_(members.size()) {
    // nextNotDeeper_[k]: the first index after k whose Level is at most
    // members[k].Level (or the size of the tree).
    std::vector<size_t> candidates;
    for (size_t k = members.size(); k-- > 0;) {
      while (!candidates.empty() && members[candidates.back()].Level > members[k].Level) candidates.pop_back();
      nextNotDeeper_[k] = candidates.empty() ? members.size() : candidates.back();
      candidates.push_back(k);
    }
  }

  // The node that SetAlignBefore(members, Level of k, k + 1) marks, or the
  // size of the tree.
  size_t afterSubtree(size_t k) const { return nextNotDeeper_[k]; }

  // The same end as Describe::ReadArray over the whole tree: the first index
  // from k + 2 on whose Level is at most that of node k. Every node skipped
  // by a jump lies deeper than the node it jumps from, so none is missed.
  size_t elementsEnd(size_t k) const {
    const int32_t level = members_[k].Level;
    size_t j = std::min(k + 2, members_.size());
    while (j < members_.size() && members_[j].Level > level) j = nextNotDeeper_[j];
    return j;
  }

 private:
  std::span<const ClassMember> members_;
  std::vector<size_t> nextNotDeeper_;
};

class Walker {
 public:
  Walker(EndianBinaryReader& reader, std::span<ClassMember> members, TreeWalkBudget budget)
      : reader_(reader), members_(members), tree_(members), start_(reader.Position()), budget_(budget) {}

  void run(ObjectDictionary& top) {
    stack_.push_back(Frame{members_, 0, &top, nullptr, &top, nullptr});
    while (!stack_.empty()) {
      Frame& frame = stack_.back();
      if (frame.i < frame.members.size()) {
        step(frame);
      } else {
        endFrame();
      }
    }
  }

 private:
  // Every node but a compound one reads at least a byte, so only compound
  // visits can pile up without the data growing.
  void countEmptyVisit() {
    const int64_t read = reader_.Position() - start_;
    const int64_t allowed = std::min(budget_.maxEmptyVisits, 2 * static_cast<int64_t>(members_.size()) + 1024 +
                                                                 budget_.emptyVisitsPerByte * read);
    if (++emptyVisits_ > allowed)
      throw DecodeError(messages::treeWalkTooLong(members_.size(), emptyVisits_, read, start_));
  }

  void step(Frame& frame) {
    ClassMember& m = frame.members[frame.i];
    const int32_t level = m.Level;
    const bool alignAfter = (m.Flag & kAlignFlag) != 0;
    if (m.alignBefore) reader_.AlignStream(4);
    if (level < frame.previousLevel) {
      frame.current = frame.parent;
      frame.currentHold = frame.parentHold;
    }
    frame.previousLevel = level;

    const Kind kind = kindOf(m.Type);
    switch (kind) {
      case Kind::String: {
        const int32_t length = reader_.ReadInt32();
        frame.current->set(m.Name, reader_.ReadAlignedString(length));
        if (alignAfter) reader_.AlignStream(4);
        frame.i += 4;
        return;
      }
      case Kind::TypelessData: {
        reader_.SkipBytes(reader_.ReadInt32());
        if (alignAfter) reader_.AlignStream(4);
        frame.i += 3;
        return;
      }
      case Kind::Array: {
        DictionaryRef element = ObjectDictionary::make();
        frame.current->set(m.Name, element);
        const int32_t count = reader_.ReadInt32();
        const size_t first = std::min(frame.i + 2, frame.members.size());
        const size_t end = std::min(tree_.elementsEnd(frame.base + frame.i) - frame.base, frame.members.size());
        const std::span<ClassMember> elements = frame.members.subspan(first, end - first);
        if (count > 0 && !elements.empty()) {
          Frame inner{elements, frame.base + first, element.get(), element, element.get(), element};
          inner.repeatsLeft = count - 1;
          inner.startPosition = reader_.Position();
          inner.marksAtStart = marks_;
          stack_.push_back(std::move(inner));  // `frame` is not used after this
        } else {
          finishArray(frame, elements.size());
        }
        return;
      }
      case Kind::Compound: {
        countEmptyVisit();
        if (alignAfter) markAlignBefore(frame, tree_.afterSubtree(frame.base + frame.i));
        DictionaryRef child = ObjectDictionary::make();
        frame.current->set(m.Name, child);
        frame.current = child.get();
        frame.currentHold = std::move(child);
        frame.i += 1;
        return;
      }
      default:
        frame.current->set(m.Name, readPrimitive(kind, reader_));
        if (alignAfter) reader_.AlignStream(4);
        frame.i += 1;
        return;
    }
  }

  // The end of one reading of a frame's members: read the next array element
  // into the same dictionary, or return to the enclosing frame.
  void endFrame() {
    Frame& frame = stack_.back();
    if (frame.repeatsLeft > 0) {
      // A reading that consumed no bytes and marked no node would repeat
      // itself exactly; the remaining elements can only give the same result.
      const bool changed = reader_.Position() != frame.startPosition || marks_ != frame.marksAtStart;
      if (changed) {
        --frame.repeatsLeft;
        frame.i = 0;
        frame.current = frame.parent;
        frame.currentHold = frame.parentHold;
        frame.previousLevel = -1;
        frame.startPosition = reader_.Position();
        frame.marksAtStart = marks_;
        return;
      }
    }
    const size_t elementCount = frame.members.size();
    stack_.pop_back();
    if (!stack_.empty()) finishArray(stack_.back(), elementCount);
  }

  void finishArray(Frame& frame, size_t elementCount) {
    const size_t at = frame.i;
    if (frame.members[at].Flag & kAlignFlag) {
      reader_.AlignStream(4);
    } else if (at > 0 && (frame.members[at - 1].Flag & kAlignFlag)) {
      reader_.AlignStream(4);
    }
    frame.i = at + elementCount + 2;
  }

  // Marks node `at` (an index into the whole tree) if it lies in the frame.
  void markAlignBefore(Frame& frame, size_t at) {
    if (at >= frame.base + frame.members.size()) return;
    ClassMember& target = frame.members[at - frame.base];
    if (!target.alignBefore) ++marks_;
    target.alignBefore = true;
  }

  EndianBinaryReader& reader_;
  std::span<ClassMember> members_;
  TreeIndex tree_;
  int64_t start_;
  TreeWalkBudget budget_;
  int64_t emptyVisits_ = 0;
  std::vector<Frame> stack_;
  uint64_t marks_ = 0;  // how many nodes this walk has marked alignBefore
};

}  // namespace

void Describe::collect(const APD& asset, ObjectDictionary& dic) {
  AF& file = *asset.sourceFile;
  EndianBinaryReader& reader = *file.a_Stream;
  reader.setPosition(asset.Offset);
  auto tree = file.ClassStructures.find(asset.Type1);
  if (tree != file.ClassStructures.end()) ReadClassStruct(dic, tree->second.members, reader);
}

void Describe::ReadClassStruct(ObjectDictionary& parent, std::span<ClassMember> members, EndianBinaryReader& a_Stream,
                               TreeWalkBudget budget) {
  Walker(a_Stream, members, budget).run(parent);
}

std::span<ClassMember> Describe::ReadArray(std::span<ClassMember> members, int32_t level, size_t index) {
  const size_t first = std::min(index + 2, members.size());
  size_t end = first;
  while (end < members.size() && members[end].Level > level) ++end;
  return members.subspan(first, end - first);
}

void Describe::SetAlignBefore(std::span<ClassMember> members, int32_t level, size_t index) {
  for (size_t k = index; k < members.size(); ++k) {
    if (members[k].Level <= level) {
      members[k].alignBefore = true;
      return;
    }
  }
}

}  // namespace US
