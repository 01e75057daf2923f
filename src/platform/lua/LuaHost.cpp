/*
 * Owns a Lua state from creation to close and carries every script call the host makes into it.
 * Scripts are read through the source, compiled, and run by protectedCall, which turns a Lua error
 * into a ScriptError. The traceback handler leaves its text in the registry, and popError collects
 * it from there. Registry references are not freed where they are dropped: they wait in `pending_`
 * or in the handle's orphan list until collect() runs on the main thread.
 */
#include "platform/lua/LuaHost.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "platform/Log.h"
#include "platform/engine/GameObject.h"
#include "platform/lua/Bind.h"
#include "platform/lua/Bindings.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaClient.h"
#include "platform/lua/Messages.h"

namespace gh::lua {
namespace {

// Only the addresses of these keys matter: as light userdata they are unique registry keys that no
// script string can collide with. They must stay separate objects.
const char kHostKey = 0;
const char kTracebackKey = 0;
const char kTracebackHandlerKey = 0;
LuaHost* mainHost = nullptr;

LuaHost* hostOf(lua_State* L) {
  // The registry is shared by all coroutines of a state, so this finds the host from a callback
  // thread too.
  lua_pushlightuserdata(L, const_cast<char*>(&kHostKey));
  lua_rawget(L, LUA_REGISTRYINDEX);
  auto* host = static_cast<LuaHost*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return host;
}

// Message handler: keeps the traceback aside and returns the message.
int tracebackHandler(lua_State* L) {
  lua_pushlightuserdata(L, const_cast<char*>(&kTracebackKey));
  // Level 1 leaves this handler out of its own traceback. The rawset pops key and text, so the
  // original message is on top again to be returned.
  luaL_traceback(L, L, nullptr, 1);
  lua_rawset(L, LUA_REGISTRYINDEX);
  return 1;
}

// print(...): the arguments through tostring, tab-separated, as one plain
// line of the engine log.
int luaPrint(lua_State* L) {
  const int n = lua_gettop(L);
  lua_getglobal(L, "tostring");
  luaL_Buffer buffer;
  luaL_buffinit(L, &buffer);
  for (int i = 1; i <= n; ++i) {
    // Absolute indices are needed here because the buffer may keep pieces of its own on the stack.
    // With 2 arguments, tostring sits at index 3.
    lua_pushvalue(L, n + 1);
    lua_pushvalue(L, i);
    lua_call(L, 1, 1);
    if (!lua_isstring(L, -1)) return luaL_error(L, "'tostring' must return a string to 'print'");
    if (i > 1) luaL_addchar(&buffer, '\t');
    luaL_addvalue(&buffer);
  }
  luaL_pushresult(&buffer);
  size_t length = 0;
  const char* text = lua_tolstring(L, -1, &length);
  Log::log(std::string_view(text, length));
  return 0;
}

// Looks `module` up through the host's source and pushes its loaded chunk
// (found) or a "no file" note (not found); returns false with an error
// message pushed when it exists but cannot be loaded.
bool searchModule(lua_State* L, const char* module) {
  // require "a.b" asks the source for "a/b", while load errors still name the module as "a.b".
  std::string name = module;
  for (char& c : name)
    if (c == '.') c = '/';
  try {
    std::optional<ScriptChunk> chunk = hostOf(L)->readScript(name);
    if (!chunk) {
      // A string returned by a searcher tells require to go on; it adds the note to its final
      // error if nothing else finds the module.
      lua_pushstring(L, format(msg::kModuleNotFound, {name}).c_str());
      return true;
    }
    if (luaL_loadbuffer(L, reinterpret_cast<const char*>(chunk->bytes.data()), chunk->bytes.size(),
                        chunk->chunkName.c_str()) == 0)
      return true;
    std::string error = describeValue(L, -1);
    lua_pop(L, 1);
    lua_pushstring(L, format(msg::kModuleFailed, {module, error}).c_str());
  } catch (const std::exception& e) {
    lua_pushstring(L, format(msg::kModuleFailed, {module, e.what()}).c_str());
  }
  return false;
}

// A searcher of package.loaders: every module comes through the host's
// source. The error is raised here, after the C++ work has unwound.
int luaSearcher(lua_State* L) {
  const char* module = luaL_checkstring(L, 1);
  if (!searchModule(L, module)) return lua_error(L);
  return 1;
}

void installRequire(lua_State* L) {
  StackGuard guard(L);
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "loaders");
  // Keep the preload searcher; every file goes through the host's source.
  lua_rawgeti(L, -1, 1);
  // The new table is slipped under the preload searcher, which then becomes its entry 1. The final
  // pop removes the old loaders table and `package`.
  lua_newtable(L);
  lua_insert(L, -2);
  lua_rawseti(L, -2, 1);
  lua_pushcfunction(L, luaSearcher);
  lua_rawseti(L, -2, 2);
  lua_setfield(L, -3, "loaders");
  lua_pop(L, 2);
}

}  // namespace

// -- Helpers of Lua.h -----------------------------------------------------------

// One handler closure per state, kept in the registry: pushing a new C
// function would leave a garbage object behind on every protected call.
void stackUnbalanced(int expected, int found) {
  std::fprintf(stderr, "Lua stack unbalanced: a scope ended with %d slot(s) where %d were expected\n", found, expected);
  std::abort();
}

int pushTracebackHandler(lua_State* L) {
  // The registry is tried first, so just the first call on a state creates the closure. Either way
  // exactly one slot is pushed, and the returned index is absolute, so it stays valid as more is
  // pushed above it.
  lua_pushlightuserdata(L, const_cast<char*>(&kTracebackHandlerKey));
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (!lua_isfunction(L, -1)) {
    lua_pop(L, 1);
    lua_pushcfunction(L, tracebackHandler);
    lua_pushlightuserdata(L, const_cast<char*>(&kTracebackHandlerKey));
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
  }
  return lua_gettop(L);
}

std::string describeValue(lua_State* L, int idx) {
  size_t length = 0;
  if (lua_type(L, idx) == LUA_TSTRING) {
    const char* s = lua_tolstring(L, idx, &length);
    return std::string(s, length);
  }
  if (lua_type(L, idx) == LUA_TNUMBER) {
    // lua_tostring converts a number in place, so a copy is converted and the caller's value keeps
    // its type. error(42) gives "42".
    lua_pushvalue(L, idx);
    std::string text = lua_tostring(L, -1);
    lua_pop(L, 1);
    return text;
  }
  return std::string("(error object is a ") + luaL_typename(L, idx) + " value)";
}

ScriptError popError(lua_State* L) {
  std::string message = describeValue(L, -1);
  lua_pop(L, 1);
  lua_pushlightuserdata(L, const_cast<char*>(&kTracebackKey));
  lua_rawget(L, LUA_REGISTRYINDEX);
  std::string traceback = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
  lua_pop(L, 1);
  // Cleared so that a later error for which the handler does not run, such as running out of
  // memory, cannot pick up this old traceback.
  lua_pushlightuserdata(L, const_cast<char*>(&kTracebackKey));
  lua_pushnil(L);
  lua_rawset(L, LUA_REGISTRYINDEX);
  return ScriptError(std::move(message), std::move(traceback));
}

void protectedCall(lua_State* L, int nargs, int nresults) {
  // With one value below, a function and one argument, the top is 3 and base is 2. The handler
  // goes in at 2 and moves the function to 3. On success, removing slot 2 slides the results down;
  // on failure the top is cut back to 1.
  const int base = lua_gettop(L) - nargs;  // the function's slot
  pushTracebackHandler(L);
  lua_insert(L, base);
  if (lua_pcall(L, nargs, nresults, base) != 0) {
    ScriptError error = popError(L);
    lua_settop(L, base - 1);
    throw error;
  }
  lua_remove(L, base);
}

// -- StateHandle ----------------------------------------------------------------

void StateHandle::orphan(int ref) {
  std::lock_guard lock(mutex_);
  orphans_.push_back(ref);
}

std::vector<int> StateHandle::takeOrphans() {
  std::lock_guard lock(mutex_);
  // The list is swapped out under the lock, so the Lua calls that free the references run without
  // holding it.
  return std::exchange(orphans_, {});
}

// -- LuaHost --------------------------------------------------------------------

LuaHost::LuaHost() : handle_(std::make_shared<StateHandle>()) {
  lua_State* L = luaL_newstate();
  if (!L) throw std::runtime_error("LuaHost: cannot create a Lua state (out of memory)");
  handle_->L = L;
  luaL_openlibs(L);
  // Must come before the bindings are installed, since hostOf() and LuaHost::from() find the host
  // through this entry.
  lua_pushlightuserdata(L, const_cast<char*>(&kHostKey));
  lua_pushlightuserdata(L, this);
  lua_rawset(L, LUA_REGISTRYINDEX);
  lua_State* callbacks = lua_newthread(L);
  // Without this reference the garbage collector could free the thread while `handle_->callbacks`
  // still points to it. luaL_ref also pops it from the main stack.
  luaL_ref(L, LUA_REGISTRYINDEX);  // kept for the state's lifetime
  pushTracebackHandler(callbacks);  // at the thread's base, for callback calls
  handle_->callbacks = callbacks;

  lua_pushcfunction(L, luaPrint);
  lua_setglobal(L, "print");
  installRequire(L);
  bindings_ = std::make_unique<Bindings>(*this);
  bindings_->install();
}

LuaHost::~LuaHost() {
  if (mainHost == this) mainHost = nullptr;
  if (ScriptHost::current() == this) ScriptHost::setCurrent(nullptr);
  // Releases still waiting are dropped without being run; closing the state frees the whole
  // registry anyway.
  pending_.clear();
  lua_State* L = handle_->L;
  // Values that die with the state (callback boxes, ...) must not reach
  // back into it while it closes.
  handle_->L = nullptr;
  handle_->callbacks = nullptr;
  // lua_close runs the remaining __gc metamethods, so `bindings_` is destroyed only after it
  // returns.
  lua_close(L);
  bindings_.reset();
}

LuaHost& LuaHost::openMain() {
  // Calling this again returns the host that is already open. The destructor resets `mainHost`, so
  // a new one can be opened after closeMain(), and a second closeMain() deletes a null pointer,
  // which does nothing.
  if (!mainHost) {
    mainHost = new LuaHost();
    ScriptHost::setCurrent(mainHost);
  }
  return *mainHost;
}

void LuaHost::closeMain() { delete mainHost; }

LuaHost* LuaHost::main() { return mainHost; }

LuaHost& LuaHost::from(lua_State* L) {
  LuaHost* host = hostOf(L);
  if (!host) throw std::logic_error("LuaHost::from: the state belongs to no host");
  return *host;
}

std::optional<ScriptChunk> LuaHost::readScript(const std::string& name) const {
  if (!source_) return std::nullopt;
  return source_(name);
}

void LuaHost::runScript(const std::string& name) {
  lua_State* L = state();
  StackGuard guard(L);
  std::optional<ScriptChunk> chunk = readScript(name);
  if (!chunk) throw ScriptError(format(msg::kScriptNotFound, {name}));
  if (luaL_loadbuffer(L, reinterpret_cast<const char*>(chunk->bytes.data()), chunk->bytes.size(),
                      chunk->chunkName.c_str()) != 0) {
    // No traceback is attached to a compile error, because no Lua code ran and the handler was
    // never called.
    std::string error = describeValue(L, -1);
    lua_pop(L, 1);
    throw ScriptError(std::move(error));
  }
  protectedCall(L, 0, 0);
}

void LuaHost::doString(std::string_view code, std::string_view chunkName) {
  lua_State* L = state();
  StackGuard guard(L);
  // luaL_loadbuffer takes a zero-terminated name, which a string_view does not guarantee.
  const std::string name(chunkName);
  if (luaL_loadbuffer(L, code.data(), code.size(), name.c_str()) != 0) {
    std::string error = describeValue(L, -1);
    lua_pop(L, 1);
    throw ScriptError(std::move(error));
  }
  protectedCall(L, 0, 0);
}

bool LuaHost::callGlobal(std::string_view name, std::string_view argument) {
  // The lambda captures nothing, because callGlobalPushing takes a plain function pointer. Passing
  // the address of `argument` works since the call finishes before this method returns.
  return callGlobalPushing(
      name,
      [](lua_State* L, const void* arg) {
        const auto* text = static_cast<const std::string_view*>(arg);
        lua_pushlstring(L, text->data(), text->size());
        return 1;
      },
      &argument);
}

bool LuaHost::callGlobal(std::string_view name) {
  return callGlobalPushing(name, [](lua_State*, const void*) { return 0; }, nullptr);
}

bool LuaHost::callGlobalWith(std::string_view name, const std::shared_ptr<engine::Component>& component) {
  // The class is checked before anything is pushed, so the throw leaves the stack untouched. A
  // null component is allowed and reaches the script as nil.
  const EngineClass* type = component ? engineClassOf(*component) : nullptr;
  if (component && !type)
    throw std::logic_error("LuaHost::callGlobalWith: the " + component->typeName() + " class is not bound");
  struct Argument {
    const EngineClass* type;
    const std::shared_ptr<engine::Component>* component;
  } argument{type, &component};
  return callGlobalPushing(
      name,
      [](lua_State* L, const void* arg) {
        const auto* a = static_cast<const Argument*>(arg);
        if (a->type) {
          a->type->push(L, *a->component);
        } else {
          lua_pushnil(L);
        }
        return 1;
      },
      &argument);
}

bool LuaHost::attachClient(engine::GameObject& object) {
  auto client = object.AddComponent<LuaClient>(*this);
  client_ = client;
  // Read straight after AddComponent, so this is true only if Awake has already run "Main" to its
  // end by then.
  return client->mainRan();
}

bool LuaHost::clientAlive() const {
  const auto client = client_.lock();
  return client && !client->destroyed();
}

bool LuaHost::callGlobalPushing(std::string_view name, int (*pushArgument)(lua_State* L, const void* argument),
                                const void* argument) {
  lua_State* L = state();
  StackGuard guard(L);
  const std::string key(name);
  lua_getglobal(L, key.c_str());
  // Tables with a __call metamethod are refused too. A missing function gives a log entry and
  // false, while an error inside the function leaves as a ScriptError.
  if (!lua_isfunction(L, -1)) {
    lua_pop(L, 1);
    Log::error(format(msg::kNoGlobalFunction, {key}));
    return false;
  }
  // The function must already be on the stack here, as protectedCall finds it by counting down
  // from the top by the number of pushed arguments.
  protectedCall(L, pushArgument(L, argument), 0);
  return true;
}

void LuaHost::releaseLater(int ref) {
  // Holding the shared handle rather than `this` lets the closure see whether the state has closed
  // and skip the release.
  releaseLater([handle = handle_, ref] {
    if (handle->L) luaL_unref(handle->L, LUA_REGISTRYINDEX, ref);
  });
}

void LuaHost::releaseLater(std::function<void()> release) { pending_.push_back(std::move(release)); }

void LuaHost::collect() {
  // The list is taken out first, so a release that schedules another one adds to a fresh
  // `pending_`, not to the vector being walked; that one waits for the next collect(). The
  // closures die with the loop, so a Ref they drop is orphaned in time for the next line.
  for (auto releases = std::exchange(pending_, {}); auto& release : releases) release();
  for (int ref : handle_->takeOrphans()) luaL_unref(state(), LUA_REGISTRYINDEX, ref);
}

}  // namespace gh::lua
