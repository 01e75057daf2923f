// Where the script host gets Lua source from, without Lua.
//
// The host asks its source for the main script and for every module that a
// script requires; the player connects the script file loader here (gh_lua
// does not depend on the loader, the loader's library depends on gh_lua).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/ByteArray.h"

namespace gh::lua {

struct ScriptChunk {
  Bytes bytes;
  std::string chunkName;  // "@Main.lua": how the script shows in tracebacks
};

// The chunk for `name` ("Main.lua", "a/b" for require "a.b"), nullopt when
// no such script exists. Throws (any std::exception) when it exists but
// cannot be read; the host reports that as a failed load.
using ScriptSource = std::function<std::optional<ScriptChunk>(const std::string& name)>;

}  // namespace gh::lua
