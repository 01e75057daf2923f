#include "decode/ObjectDictionary.h"

#include <vector>

namespace US {
namespace {

void takeChildren(ObjectDictionary& dictionary, std::vector<DictionaryRef>& pending) {
  for (auto& entry : dictionary) {
    if (auto* child = std::get_if<DictionaryRef>(&entry.second); child && *child) pending.push_back(std::move(*child));
  }
}

}  // namespace

ObjectDictionary::~ObjectDictionary() {
  std::vector<DictionaryRef> pending;
  takeChildren(*this, pending);
  while (!pending.empty()) {
    DictionaryRef last = std::move(pending.back());
    pending.pop_back();
    // Only a dictionary nobody else holds is emptied; it is then freed here
    // with no children left to recurse into.
    if (last.use_count() == 1) takeChildren(*last, pending);
  }
}

}  // namespace US
