// What the host's subsystems may ask of the script host, without Lua.
//
// The Lua side (platform/lua) implements these; subsystems keep
// `ScriptTableRef`s and call global functions by name, nothing more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace gh {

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
  virtual ~ScriptHost() = default;

  // The script host of the running game, or nullptr before it started.
  static ScriptHost* current();
  static void setCurrent(ScriptHost* host);

  // Calls the global function `name` with one string argument. Returns false
  // when there is no such function; a script error is thrown as
  // std::runtime_error with the Lua message and traceback.
  virtual bool callGlobal(std::string_view name, std::string_view argument) = 0;
};

}  // namespace gh
