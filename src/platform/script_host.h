// What the host's subsystems may ask of the script host, without Lua.
//
// The Lua side (platform/lua) implements these; subsystems keep
// `ScriptTableRef`s, call global functions by name and attach the client
// that runs the main script, nothing more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ByteArray.h"

namespace gh {

namespace engine {
class Component;
class GameObject;
}

// -- Where the script host gets Lua source from ---------------------------------
// The host asks its source for the main script and for every module that a
// script requires; the player connects the script file loader here.

struct ScriptChunk {
  Bytes bytes;
  std::string chunkName;  // "@Main.lua": how the script shows in tracebacks
};

// The chunk for `name` ("Main.lua", "a/b" for require "a.b"), nullopt when
// no such script exists. Throws (any std::exception) when it exists but
// cannot be read; the host reports that as a failed load.
using ScriptSource = std::function<std::optional<ScriptChunk>(const std::string& name)>;

// A reference to a script table held by the host.
class ScriptTable {
 public:
  virtual ~ScriptTable() = default;
  // t[index] = value, without metamethods.
  virtual void rawSetInt(int32_t index, double value) = 0;
  // t[firstIndex + i] = data[i] for i in [0, count), without metamethods.
  virtual void rawSetBytes(int32_t firstIndex, const uint8_t* data, size_t count) = 0;
};
using ScriptTableRef = std::shared_ptr<ScriptTable>;

class ScriptHost {
 public:
  // The script the client runs first, as it asks the source for it.
  static constexpr const char* kMainScript = "Main.lua";

  virtual ~ScriptHost() = default;

  // The script host of the running game, or nullptr before it started.
  static ScriptHost* current();
  static void setCurrent(ScriptHost* host);

  // Calls the global function `name` with one string argument. Returns false
  // when there is no such function; a script error is thrown as
  // std::runtime_error with the Lua message and traceback.
  virtual bool callGlobal(std::string_view name, std::string_view argument) = 0;

  // Calls the global function `name` with `component` as its one argument,
  // a reference to the native object. False, logged by the host, when there
  // is no such function; a script error is thrown as with callGlobal.
  virtual bool callGlobalWith(std::string_view name, const std::shared_ptr<engine::Component>& component) = 0;
  // Whether the client component that runs the main script still exists.
  virtual bool clientAlive() const = 0;

  // Attaches the client component that runs the main script to `object`.
  // True once the main script ran and its global "Main" returned; failures
  // go to the engine log.
  virtual bool attachClient(engine::GameObject& object) = 0;
};

}  // namespace gh
