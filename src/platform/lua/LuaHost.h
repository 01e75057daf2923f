// The script host over LuaJIT: one Lua state and what the host needs of it.
//
// The player opens the process's main state with `openMain()` before the
// boot starts and closes it with `closeMain()` at exit; tests make their own
// `LuaHost`. Main thread only, except where noted.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/script_host.h"

struct lua_State;

namespace gh::lua {

class Bindings;

// Shared by the host and every reference into its state, so that a reference
// that outlives the state neither touches freed memory nor leaks: `L` is
// cleared when the state closes.
struct StateHandle {
  lua_State* L = nullptr;
  // The thread of the state that callbacks run on, so that a call leaves
  // the main stack alone. Cleared with L.
  lua_State* callbacks = nullptr;
  // Callback calls running on `callbacks` (main thread only): with none,
  // the thread's base holds the traceback handler at index 1.
  int runningCalls = 0;

  // Registry references dropped off the main thread (or while nothing can
  // release them at once); the host releases them in `collect()`.
  void orphan(int ref);
  std::vector<int> takeOrphans();

 private:
  std::mutex mutex_;
  std::vector<int> orphans_;
};

class LuaHost final : public ScriptHost {
 public:
  // A new state with the standard libraries, `print` to the engine log,
  // `require` through the host's script source and the core value types.
  LuaHost();
  ~LuaHost() override;
  LuaHost(const LuaHost&) = delete;
  LuaHost& operator=(const LuaHost&) = delete;

  // The process's main state: opened and closed by the player. openMain also
  // makes it the current ScriptHost.
  static LuaHost& openMain();
  static void closeMain();
  static LuaHost* main();

  // The host that owns `L` (also from inside bound functions).
  static LuaHost& from(lua_State* L);

  lua_State* state() const { return handle_->L; }
  const std::shared_ptr<StateHandle>& handle() const { return handle_; }
  // Class binding and callback data of this state (Bindings.h).
  Bindings& bindings() { return *bindings_; }

  void setSource(ScriptSource source) { source_ = std::move(source); }
  // The chunk for `name` through the source; nullopt when not found or when
  // no source is set. Throws when the source fails.
  std::optional<ScriptChunk> readScript(const std::string& name) const;

  // Reads `name` through the source and runs it. Throws ScriptError when it
  // is missing, does not compile or fails.
  void runScript(const std::string& name);
  // Runs Lua code; throws ScriptError with the message and traceback.
  void doString(std::string_view code, std::string_view chunkName = "=(host)");

  bool callGlobal(std::string_view name, std::string_view argument) override;
  // The same with no argument ("Main").
  bool callGlobal(std::string_view name);
  // The component is pushed as its bound class; one of no bound class is a
  // std::logic_error.
  bool callGlobalWith(std::string_view name, const std::shared_ptr<engine::Component>& component) override;
  // Adds a LuaClient to `object`: it runs the main script on Awake.
  bool attachClient(engine::GameObject& object) override;
  bool clientAlive() const override;

  // Delayed release: references scheduled here are released by the next
  // `collect()` (the client runs it every frame), so that a callback removed
  // while it runs, or still held elsewhere, keeps working until then.
  void releaseLater(int ref);
  void releaseLater(std::function<void()> release);
  void collect();
  size_t pendingReleases() const { return pending_.size(); }

 private:
  // Pushes the function `name` and runs it with the `pushArgument` value;
  // false when there is no such function.
  bool callGlobalPushing(std::string_view name, int (*pushArgument)(lua_State* L, const void* argument),
                         const void* argument);

  std::shared_ptr<StateHandle> handle_;
  std::weak_ptr<engine::Component> client_;
  std::unique_ptr<Bindings> bindings_;
  ScriptSource source_;
  std::vector<std::function<void()>> pending_;
};

}  // namespace gh::lua
