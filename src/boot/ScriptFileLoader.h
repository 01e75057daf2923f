// `ScriptFileLoader`: the one way the host reads Lua source.
//
// Turns a script name into a path through an ordered list of search
// patterns ("?" stands for the name), reads the file, and undoes the
// in-memory LZMA profile when the bytes carry its header. Three replaceable
// hooks let scripts come from the data directory, the package, or wherever a
// script decides. One instance per process; main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ByteArray.h"
#include "platform/Callback.h"
#include "platform/MemoryRegionStream.h"
#include "platform/StringArray.h"
#include "platform/script_host.h"

class ScriptFileLoader {
 public:
  // Rewrites the requested name before anything else; none means no such
  // script.
  using NameHook = gh::Callback<std::optional<std::string>(const std::string& name)>;
  // Replaces the file-system existence test of a candidate path.
  using ExistsHook = gh::Callback<bool(const std::string& path)>;
  // Replaces the file-system read of the found path: the bytes as a stream
  // over a region the hook's owner keeps (the loader copies it before it
  // returns), or null; `size` is the hook's to set. The path is what
  // FindFile returned: none when nothing was found, "" for an empty name.
  using ReadHook =
      gh::Callback<std::shared_ptr<MemoryRegionStream>(const std::optional<std::string>& path, int32_t& size)>;

  static inline int32_t MAX_BUFF_SIZE = 4194304;

  static ScriptFileLoader& Instance();

  // Never null. Scripts see this very array, so their edits are the
  // loader's.
  gh::StringArray searchPaths = gh::makeStringArray();
  bool beZip = false;
  NameHook LuaFileRaw;
  ExistsHook ExistsFileProxy;
  ReadHook ReadFileProxy;

  // False when an equal pattern is already in the list. The one-argument
  // form uses front placement: the pattern added last is tried first.
  bool AddSearchPath(const std::string& path, bool front);
  bool AddSearchPath(const std::string& path);
  bool RemoveSearchPath(const std::string& path);

  // The path to read; "" for an empty name; nullopt when no pattern finds it.
  std::optional<std::string> FindFile(const std::string& fileName) const;
  // The paths FindFile tries for a non-empty name, in order (a rooted name
  // is its only candidate), so a failed lookup can say where it looked.
  std::vector<std::string> candidates(const std::string& fileName) const;
  // The script's bytes (decompressed), or nullptr when not found. Throws
  // std::runtime_error when a found file cannot be read or decoded, or a
  // hook fails.
  gh::ByteArray ReadFile(const std::string& fileName, int32_t& size);
  // A new zero-filled array of exactly `size` bytes.
  static gh::ByteArray getBuffer(int32_t size);

  // The loader as the script host's source of Lua chunks ("@name").
  static gh::ScriptSource scriptSource();

  // Back to the initial state (tests).
  void reset();

 private:
  bool exists(const std::string& candidate) const;
};
