// The native string array shared by the host and the scripts, the string
// counterpart of ByteArray: scripts index it from 0 and read `Length`, and
// the host holds the same storage, so a list it hands out (the script file
// loader's search patterns) is a live view rather than a copy.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace gh {

using Strings = std::vector<std::string>;
using StringArray = std::shared_ptr<Strings>;

inline StringArray makeStringArray(Strings strings = {}) { return std::make_shared<Strings>(std::move(strings)); }

}  // namespace gh
