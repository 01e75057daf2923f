// The script surface as the live state has it: every bound class table and
// every callback-type constructor reachable from the globals, with the
// member descriptions the class binding left in each class's metatable.
// `gamehost api` prints it; nothing here is a hand-kept list.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct lua_State;

namespace gh::lua {

struct MemberInfo {
  std::string name;
  std::string kind;       // memberKindName(): "method", "static", "property", ...
  std::string signature;  // "(number, string) -> boolean"; a property's type
  bool readOnly = true;
};

struct ClassInfo {
  std::string name;       // "SevenZipHelper"
  std::string nameSpace;  // "SevenZip.Compression.LZMA", "" at the top level
  std::optional<MemberInfo> constructor;  // `New`, when the class has one
  std::vector<MemberInfo> members;        // by name, `New` excluded

  std::string fullName() const { return nameSpace.empty() ? name : nameSpace + "." + name; }
};

struct CallbackTypeInfo {
  std::string name;       // "System.Action_int", "Misc.DEC"
  std::string signature;  // "Callback<void(int32)>"
};

struct ApiReference {
  std::vector<ClassInfo> classes;              // by full name
  std::vector<CallbackTypeInfo> callbackTypes;  // by name
};

// Walks the globals of L breadth first, so each class is listed under its
// shortest path. Leaves the stack as it found it.
ApiReference describeBindings(lua_State* L);

}  // namespace gh::lua
