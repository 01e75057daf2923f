// The object dictionary: what scripts receive for a type-tree object.
//
// String keys in first-write order; a value is a number of the exact width
// and signedness it was stored with, a boolean, a string or a nested
// dictionary. Nested dictionaries are shared, so a reader can keep filling
// one after it has been placed in its parent.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "decode/OrderedMap.h"

namespace US {

class ObjectDictionary;
using DictionaryRef = std::shared_ptr<ObjectDictionary>;

using ObjectValue = std::variant<int8_t, uint8_t, int16_t, uint16_t, int32_t, uint32_t, int64_t, uint64_t, float,
                                 double, bool, std::string, DictionaryRef>;

class ObjectDictionary : public gh::OrderedMap<std::string, ObjectValue> {
 public:
  ObjectDictionary() = default;
  ObjectDictionary(const ObjectDictionary&) = default;
  ObjectDictionary& operator=(const ObjectDictionary&) = default;
  // Releases nested dictionaries iteratively: a hostile type tree can nest
  // them far deeper than recursive destruction could survive.
  ~ObjectDictionary();

  static DictionaryRef make() { return std::make_shared<ObjectDictionary>(); }
};

}  // namespace US
