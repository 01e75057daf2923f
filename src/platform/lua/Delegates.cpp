/*
 * Turns Lua functions into C++ callbacks and carries C++ callbacks through Lua as userdata with
 * call, compare, `+` and `-` operators. A script calls a type object, createFromType finds its
 * CallbackType by tag, and the holder which that type creates is pushed as a callback object.
 * Bindings keeps the types by tag, plus weak maps that let one Adapter be shared by uses of the
 * same function and self. An Adapter owns registry references, given back by release() or, from
 * its destructor, through orphan(). The metatables must be in the registry before a type is
 * registered, which install() sees to.
 */
#include "platform/lua/Delegates.h"

#include <bit>
#include <iterator>

#include "platform/lua/Messages.h"

namespace gh::lua {

void installInt64(lua_State* L);
void installByteArray(lua_State* L);
void installStringArray(lua_State* L);
void installFloatArray(lua_State* L);
void installVectors(lua_State* L);

namespace {

// Both serve by address, as light userdata keys in the registry, so they cannot collide with
// string keys or with the integers luaL_ref hands out. Their value is not read.
const char kCallbackMeta = 0;
const char kTypeMeta = 0;
// Holds the CallbackTag address as light userdata. It is how typeTagOf gets from a script table
// back to the C++ type.
const char kTypeTagKey[] = "__delegate";
const char kTypeSignatureKey[] = "__signature";

// Lives inside Lua's userdata memory: pushCallbackObject constructs it in place and callbackGc
// destroys it.
struct CallbackBox {
  std::unique_ptr<CallbackHolderBase> holder;
};

// -- Callback objects -----------------------------------------------------------------

int callbackGc(lua_State* L) {
  // Lua frees the raw block itself, so only the destructor runs here. It may drop the last owner
  // of an Adapter during a collection, which is why ~Adapter leaves the registry alone.
  static_cast<CallbackBox*>(lua_touserdata(L, 1))->~CallbackBox();
  return 0;
}

int callbackToString(lua_State* L) {
  const CallbackHolderBase* holder = toCallbackObject(L, 1);
  const std::string name = callbackTypeName(L, holder->tag(), "callback");
  lua_pushstring(L, name.c_str());
  return 1;
}

// Calling a callback object from a script runs every entry, native or not.
int callbackCall(lua_State* L) {
  // `__call` puts the callback at index 1 and the script's arguments from 2 on, the layout call()
  // reads. lua_error jumps out without unwinding, so it waits until guarded has returned.
  const int results = guarded(L, "Invoke", [&] { return toCallbackObject(L, 1)->call(L); });
  if (results < 0) return lua_error(L);
  return results;
}

int callbackEq(lua_State* L) {
  const CallbackHolderBase* a = toCallbackObject(L, 1);
  const CallbackHolderBase* b = toCallbackObject(L, 2);
  // Equal means same type and the same targets in the same order: [f, g] differs from [g, f]. Two
  // callbacks made separately from one function can be equal because they share the cached
  // adapter.
  bool equal = a && b && a->tag() == b->tag() && a->entryCount() == b->entryCount();
  for (size_t i = 0; equal && i < a->entryCount(); ++i) equal = a->target(i) == b->target(i);
  lua_pushboolean(L, equal);
  return 1;
}

// RemoveDelegate(callback, function | callback) -> callback or nil.
int removeDelegateBody(lua_State* L) {
  const CallbackHolderBase* holder = toCallbackObject(L, 1);
  if (!holder) {
    // Taking something away from no callback leaves no callback, so nil is accepted here, whatever
    // the second argument is.
    if (lua_isnil(L, 1)) {
      lua_pushnil(L);
      return 1;
    }
    throwTypeError(L, 1, "callback");
  }
  Bindings& bindings = LuaHost::from(L).bindings();
  std::unique_ptr<CallbackHolderBase> rest;
  if (lua_isfunction(L, 2)) {
    const void* function = lua_topointer(L, 2);
    for (size_t i = 0; i < holder->entryCount() && !rest; ++i) {
      std::shared_ptr<Adapter> adapter = bindings.adapterOf(holder->target(i).get());
      // Only the function is compared, so an entry bound to a self matches too. The loop stops at
      // the first match: [f, g, h] without g gives [f, h].
      if (adapter && adapter->functionId() == function) {
        rest = holder->without(i, bindings);
        bindings.scheduleRelease(adapter);
      }
    }
  } else if (const CallbackHolderBase* other = toCallbackObject(L, 2)) {
    if (other->tag() != holder->tag())
      throwTypeError(L, 2, callbackTypeName(L, holder->tag(), "callback"));
    // The first entry of the second callback picks the method. If it comes from a script function,
    // that entry alone is removed; otherwise minus() takes all of the other's entries.
    std::shared_ptr<Adapter> adapter =
        other->entryCount() > 0 ? bindings.adapterOf(other->target(0).get()) : nullptr;
    if (!adapter) {
      rest = holder->minus(*other);
    } else {
      for (size_t i = 0; i < holder->entryCount() && !rest; ++i) {
        // Comparing adapters means that function and self must both agree, unlike the plain
        // function case above.
        if (bindings.adapterOf(holder->target(i).get()) == adapter) {
          rest = holder->without(i, bindings);
          bindings.scheduleRelease(adapter);
        }
      }
    }
  } else {
    throwTypeError(L, 2, "function or callback");
  }
  // A null `rest` means no match, while an empty one means the last entry went. [f] without f
  // therefore gives nil, so a script can test the result for having anything left to call.
  if (!rest) {
    lua_pushvalue(L, 1);  // nothing matched: unchanged
  } else if (rest->entryCount() == 0) {
    lua_pushnil(L);
  } else {
    pushCallbackObject(L, std::move(rest));
  }
  return 1;
}

// Serves both DelegateFactory.RemoveDelegate and the `__sub` metamethod, which pass their two
// operands at the same stack positions.
int removeDelegate(lua_State* L) {
  const int results = guarded(L, "RemoveDelegate", [&] { return removeDelegateBody(L); });
  if (results < 0) return lua_error(L);
  return results;
}

// callback + function | callback: the entries of both, in order.
int callbackAddBody(lua_State* L) {
  const CallbackHolderBase* holder = toCallbackObject(L, 1);
  // Lua passes `__add` operands in source order, so `function + callback` ends here: the callback
  // has to be on the left.
  if (!holder) throwTypeError(L, 1, "callback");
  const CallbackType* type = LuaHost::from(L).bindings().callbackType(holder->tag());
  if (!type) throw CallError(format(msg::kDelegateNotRegistered, {callbackTypeName(L, holder->tag(), "callback")}));
  // Owns the temporary holder that `other` points to for a plain function; it must outlive the
  // plus() call below, which copies the entries.
  std::unique_ptr<CallbackHolderBase> made;
  const CallbackHolderBase* other = toCallbackObject(L, 2);
  if (lua_isfunction(L, 2)) {
    made = type->create(L, 2, 0, false);
    other = made.get();
  }
  if (!other || other->tag() != holder->tag()) throwTypeError(L, 2, callbackTypeName(L, holder->tag(), "callback"));
  pushCallbackObject(L, holder->plus(*other));
  return 1;
}

int callbackAdd(lua_State* L) {
  const int results = guarded(L, "+", [&] { return callbackAddBody(L); });
  if (results < 0) return lua_error(L);
  return results;
}

// -- Callback types and DelegateFactory --------------------------------------------------

const void* typeTagOf(lua_State* L, int idx) {
  // Gives null both for a value that is not a table and for a table without the tag field, since
  // lua_touserdata returns null for other kinds of value.
  if (!lua_istable(L, idx)) return nullptr;
  lua_getfield(L, idx, kTypeTagKey);
  const void* tag = lua_touserdata(L, -1);
  lua_pop(L, 1);
  return tag;
}

// Makes a callback of the type object at `typeIdx` from the function at
// typeIdx + 1 and, in the with-self form, the self value after it.
int createFromType(lua_State* L, int typeIdx, bool withSelf) {
  const void* tag = typeTagOf(L, typeIdx);
  if (!tag) throwTypeError(L, typeIdx, "callback type");
  const CallbackType* type = LuaHost::from(L).bindings().callbackType(tag);
  // A type object held by a script can outlast its entry in types_, which Register clears. The
  // name for the message then has to come from the table.
  if (!type) {
    lua_getfield(L, typeIdx, "__name");
    std::string name = lua_isstring(L, -1) ? lua_tostring(L, -1) : "?";
    lua_pop(L, 1);
    throw CallError(format(msg::kDelegateNotRegistered, {name}));
  }
  const int function = typeIdx + 1;
  // A missing or nil function is let through on purpose: makeCallback turns it into the type's
  // do-nothing callback.
  if (!lua_isnoneornil(L, function) && !lua_isfunction(L, function)) throwTypeError(L, function, "function");
  std::unique_ptr<CallbackHolderBase> holder = type->create(L, function, withSelf ? typeIdx + 2 : 0, withSelf);
  pushCallbackObject(L, std::move(holder));
  return 1;
}

int typeCall(lua_State* L) {
  // Counts arguments instead of testing for nil, so an explicit nil self is kept: T(f) has 2
  // values on the stack and binds no self, T(f, nil) has 3 and calls f with nil first.
  const bool withSelf = lua_gettop(L) >= 3;
  const int results = guarded(L, "New", [&] { return createFromType(L, 1, withSelf); });
  if (results < 0) return lua_error(L);
  return results;
}

int createDelegate(lua_State* L) {
  const bool withSelf = lua_gettop(L) >= 3;
  const int results = guarded(L, "CreateDelegate", [&] { return createFromType(L, 1, withSelf); });
  if (results < 0) return lua_error(L);
  return results;
}

int factoryRegister(lua_State* L) {
  const int results = guarded(L, "Register", [&] {
    LuaHost::from(L).bindings().Register();
    return 0;
  });
  if (results < 0) return lua_error(L);
  return results;
}

int typeToString(lua_State* L) {
  lua_getfield(L, 1, "__name");
  return 1;
}

// Pushes exactly one value, which is nil until installCallbackMetatables has run.
void pushMeta(lua_State* L, const char* key) {
  lua_pushlightuserdata(L, const_cast<char*>(key));
  lua_rawget(L, LUA_REGISTRYINDEX);
}

// The member list that `gamehost api` reads from class metatables, for the
// factory's functions (they read the stack themselves, so no invoker
// describes them).
void describeFactory(lua_State* L, int factory) {
  struct Entry {
    const char* name;
    const char* signature;
  };
  const Entry entries[] = {
      {"Init", "()"},
      {"Register", "()"},
      {"CreateDelegate", "(callback type, function or nil) -> callback | (callback type, function or nil, self) -> callback"},
      {"RemoveDelegate", "(callback, function) -> callback | (callback, callback) -> callback"},
  };
  // Builds {__members = {Init = {kind, signature, readOnly}, ...}} and sets it as the factory's
  // metatable. `factory` must be an absolute index, because tables are pushed on top of it before
  // it is used.
  lua_createtable(L, 0, 1);
  lua_createtable(L, 0, static_cast<int>(std::size(entries)));
  for (const Entry& e : entries) {
    lua_createtable(L, 0, 3);
    lua_pushstring(L, memberKindName(MemberKind::Static));
    lua_setfield(L, -2, "kind");
    lua_pushstring(L, e.signature);
    lua_setfield(L, -2, "signature");
    lua_pushboolean(L, 1);
    lua_setfield(L, -2, "readOnly");
    lua_setfield(L, -2, e.name);
  }
  lua_setfield(L, -2, "__members");
  lua_setmetatable(L, factory);
}

void installCallbackMetatables(lua_State* L) {
  StackGuard guard(L);
  // The key goes on before the table, so the closing lua_rawset finds key and value in the order
  // it needs. With a null library name, luaL_register fills the table on top of the stack.
  lua_pushlightuserdata(L, const_cast<char*>(&kCallbackMeta));
  lua_newtable(L);
  const luaL_Reg callback[] = {{"__gc", callbackGc},   {"__tostring", callbackToString}, {"__call", callbackCall},
                               {"__eq", callbackEq},   {"__add", callbackAdd},           {"__sub", removeDelegate},
                               {nullptr, nullptr}};
  luaL_register(L, nullptr, callback);
  lua_pushliteral(L, "callback");
  lua_setfield(L, -2, "__name");
  lua_rawset(L, LUA_REGISTRYINDEX);

  lua_pushlightuserdata(L, const_cast<char*>(&kTypeMeta));
  lua_newtable(L);
  lua_pushcfunction(L, typeCall);
  lua_setfield(L, -2, "__call");
  lua_pushcfunction(L, typeToString);
  lua_setfield(L, -2, "__tostring");
  lua_rawset(L, LUA_REGISTRYINDEX);

  lua_newtable(L);
  const luaL_Reg factory[] = {{"Init", factoryRegister},
                              {"Register", factoryRegister},
                              {"CreateDelegate", createDelegate},
                              {"RemoveDelegate", removeDelegate},
                              {nullptr, nullptr}};
  luaL_register(L, nullptr, factory);
  describeFactory(L, lua_gettop(L));
  lua_setglobal(L, "DelegateFactory");
}

// The general callback types, named System.Action_<arguments> (no result),
// System.Func_<arguments>_<result>, System.Predicate_int and
// System.Comparison_int, with int = int32, ulong = unsigned 64-bit,
// bytes = byte array, IntPtr = native address. Only those over core values
// live here; types over a subsystem's classes register with it.
void registerGeneralTypes(lua_State* L) {
  // Bindings::Register runs this list again, so it must stand being repeated on the same state.
  registerCallbackType<void()>(L, "System.Action");
  registerCallbackType<void(int32_t)>(L, "System.Action_int");
  registerCallbackType<void(int32_t, int32_t)>(L, "System.Action_int_int");
  // The string may be none (nil): the downloader's completion passes none after a success.
  registerCallbackType<void(std::optional<std::string>, int32_t)>(L, "System.Action_string_int");
  registerCallbackType<void(int32_t, std::string)>(L, "System.Action_int_string");
  registerCallbackType<void(int32_t, uint64_t)>(L, "System.Action_int_ulong");
  registerCallbackType<void(uint64_t, std::string, std::string, int32_t)>(L, "System.Action_ulong_string_string_int");
  registerCallbackType<void(int32_t, uint64_t, std::string)>(L, "System.Action_int_ulong_string");
  registerCallbackType<void(bool)>(L, "System.Action_bool");
  registerCallbackType<void(std::string)>(L, "System.Action_string");
  registerCallbackType<bool()>(L, "System.Func_bool");
  registerCallbackType<bool(int32_t)>(L, "System.Predicate_int");
  registerCallbackType<int32_t(int32_t, int32_t)>(L, "System.Comparison_int");
  registerCallbackType<int32_t(int32_t)>(L, "System.Func_int_int");
}

}  // namespace

// -- Callback objects ---------------------------------------------------------------------

void pushCallbackObject(lua_State* L, std::unique_ptr<CallbackHolderBase> holder) {
  void* memory = lua_newuserdata(L, sizeof(CallbackBox));
  // The box is constructed before the metatable is attached, so `__gc` cannot run on raw memory.
  new (memory) CallbackBox{std::move(holder)};
  pushMeta(L, &kCallbackMeta);
  lua_setmetatable(L, -2);
}

CallbackHolderBase* toCallbackObject(lua_State* L, int idx) {
  // lua_getmetatable pushes nothing when it fails, so the early return leaves the stack balanced.
  // Identity with the registered metatable is what makes the cast below valid; userdata of other
  // kinds gives null.
  if (lua_type(L, idx) != LUA_TUSERDATA || !lua_getmetatable(L, idx)) return nullptr;
  pushMeta(L, &kCallbackMeta);
  const bool same = lua_rawequal(L, -1, -2) != 0;
  // Popped before `idx` is used again, so that a relative index still means the same slot.
  lua_pop(L, 2);
  return same ? static_cast<CallbackBox*>(lua_touserdata(L, idx))->holder.get() : nullptr;
}

std::string callbackTypeName(lua_State* L, const void* tag, const std::string& fallback) {
  const CallbackType* type = LuaHost::from(L).bindings().callbackType(tag);
  return type ? type->name : fallback;
}

void registerCallbackTypeObject(lua_State* L, const void* tag, const std::string& name, const std::string& signature,
                                std::unique_ptr<CallbackHolderBase> (*create)(lua_State*, int, int, bool)) {
  StackGuard guard(L);
  Bindings& bindings = LuaHost::from(L).bindings();
  // The tag stands for the signature, so two names of one shape share it and the first registered
  // name is the one messages show. Both type objects still work, as each carries that tag.
  if (!bindings.callbackType(tag)) bindings.addCallbackType(tag, CallbackType{name, signature, create});
  // "System.Action_int" has its last dot at 6, giving namespace "System" and key "Action_int". A
  // name without a dot becomes a global.
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) {
    lua_pushvalue(L, LUA_GLOBALSINDEX);
  } else {
    pushNamespace(L, name.substr(0, dot));
  }
  const std::string key = dot == std::string::npos ? name : name.substr(dot + 1);
  lua_pushlstring(L, key.data(), key.size());
  // Each registration puts a new table under the name. Scripts holding an earlier one can go on
  // using it, because lookups go by tag.
  lua_newtable(L);
  lua_pushlightuserdata(L, const_cast<void*>(tag));
  lua_setfield(L, -2, kTypeTagKey);
  lua_pushlstring(L, name.data(), name.size());
  lua_setfield(L, -2, "__name");
  lua_pushlstring(L, signature.data(), signature.size());
  lua_setfield(L, -2, kTypeSignatureKey);
  pushMeta(L, &kTypeMeta);
  lua_setmetatable(L, -2);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

// -- Adapter --------------------------------------------------------------------------------

void throwOffMainThread() { throw ScriptError(msg::kOffMainThread); }

void throwClosedState() { throw ScriptError(msg::kStateClosed); }

void throwReleased() { throw ScriptError(msg::kReleased); }

// The error message lies above the call's own handler, so it is popped first. Without an own
// handler, the one at the thread's base belongs to the host and stays.
void throwCallFailure(lua_State* L, bool ownHandler) {
  ScriptError error = popError(L);
  if (ownHandler) lua_pop(L, 1);
  throw error;
}

// Takes over both registry references. `self` is LUA_NOREF when none is bound; a bound nil is
// LUA_REFNIL, so withSelf_ tells the two apart, not the reference.
Adapter::Adapter(std::shared_ptr<StateHandle> handle, int function, int self, bool withSelf,
                 const void* functionId)
    : handle_(std::move(handle)), func_(function), self_(self), withSelf_(withSelf), functionId_(functionId) {}

Adapter::~Adapter() {
  // May run anywhere (a callback copy dropped by any owner): hand the
  // references to the host instead of touching the state.
  if (handle_->L) {
    if (func_ != LUA_NOREF) handle_->orphan(func_);
    if (self_ != LUA_NOREF) handle_->orphan(self_);
  }
}

// Touches the registry directly, so it belongs on the state's own thread, unlike the destructor.
void Adapter::release() {
  lua_State* L = handle_->L;
  if (L) {
    if (func_ != LUA_NOREF) luaL_unref(L, LUA_REGISTRYINDEX, func_);
    if (self_ != LUA_NOREF) luaL_unref(L, LUA_REGISTRYINDEX, self_);
  }
  // Cleared even when the state is gone: a second release() then does nothing, and the destructor
  // does not hand back the same references again.
  func_ = LUA_NOREF;
  self_ = LUA_NOREF;
}

bool Adapter::released() const { return func_ == LUA_NOREF; }

// -- Bindings ---------------------------------------------------------------------------------

Bindings::Bindings(LuaHost& host) : host_(host) {}

void Bindings::install() {
  lua_State* L = host_.state();
  installInt64(L);
  installByteArray(L);
  installStringArray(L);
  installFloatArray(L);
  installVectors(L);
  // Must come before addTypeList, which runs its list at once and gives type objects the metatable
  // stored here.
  installCallbackMetatables(L);
  addTypeList(registerGeneralTypes);
}

Bindings::~Bindings() = default;

void Bindings::addTypeList(TypeList list) {
  // Kept as well as run, so Register can replay it. The call goes through the stored copy because
  // `list` has been moved from.
  typeLists_.push_back(std::move(list));
  typeLists_.back()(host_.state());
}

// Types registered outside a type list are not restored. Clearing also ends pointers obtained from
// callbackType(), while adapters and existing callbacks are untouched.
void Bindings::Register() {
  types_.clear();
  for (const TypeList& list : typeLists_) list(host_.state());
}

void Bindings::addCallbackType(const void* tag, CallbackType type) { types_[tag] = std::move(type); }

const CallbackType* Bindings::callbackType(const void* tag) const {
  auto it = types_.find(tag);
  return it == types_.end() ? nullptr : &it->second;
}

// The Lua type is part of the key because payloads overlap: nil, false and the number 0 all have
// payload 0.
Bindings::SelfKey Bindings::selfKey(lua_State* L, int self) {
  if (self == 0) return {LUA_TNIL, 0};
  const int type = lua_type(L, self);
  switch (type) {
    case LUA_TNUMBER:
      // Compares bit patterns, so 0 and -0 are different selves, while a NaN can match itself.
      return {type, std::bit_cast<uint64_t>(static_cast<double>(lua_tonumber(L, self)))};
    case LUA_TBOOLEAN:
      return {type, lua_toboolean(L, self) ? 1u : 0u};
    case LUA_TNIL:
      return {type, 0};
    default:
      return {type, reinterpret_cast<uintptr_t>(lua_topointer(L, self))};
  }
}

std::shared_ptr<Adapter> Bindings::adapter(lua_State* L, int function, int self, bool withSelf) {
  const void* functionId = lua_topointer(L, function);
  // LUA_TNONE marks "no self", keeping T(f) apart from T(f, nil), whose calls pass different
  // arguments.
  const Key key{functionId, withSelf ? selfKey(L, self) : SelfKey{LUA_TNONE, 0}, withSelf};
  // Entries are weak, so the cache does not keep functions alive. While an unreleased adapter
  // lives, its reference pins the function, so the address in the key cannot pass to another one.
  if (auto it = cache_.find(key); it != cache_.end())
    if (auto cached = it->second.lock()) return cached;

  lua_pushvalue(L, function);
  const int functionRef = luaL_ref(L, LUA_REGISTRYINDEX);
  int selfRef = LUA_NOREF;
  if (withSelf) {
    if (self != 0) {
      lua_pushvalue(L, self);
    } else {
      lua_pushnil(L);
    }
    selfRef = luaL_ref(L, LUA_REGISTRYINDEX);
  }
  auto made = std::make_shared<Adapter>(host_.handle(), functionRef, selfRef, withSelf, functionId);
  cache_[key] = made;
  // The adapter's address is also the target of the callback entries made from it, which lets
  // adapterOf go from an entry back to its adapter.
  byTarget_[made.get()] = made;
  // Sweeps dead entries once per 256 adapters made; cache hits do not count.
  if (++insertionsSincePurge_ >= 256) purge();
  return made;
}

// Null for native targets and also for released adapters, which forget() has removed.
// CallbackHolder::without() treats both as entries it cannot remake.
std::shared_ptr<Adapter> Bindings::adapterOf(const void* target) const {
  auto it = byTarget_.find(target);
  return it == byTarget_.end() ? nullptr : it->second.lock();
}

void Bindings::scheduleRelease(const std::shared_ptr<Adapter>& adapter) {
  // Holds the adapter weakly: if its last owner goes first, the destructor hands the references
  // back and this does nothing. Once it has run, calls through any remaining copy throw from
  // pushTarget.
  host_.releaseLater([this, weak = std::weak_ptr<Adapter>(adapter)] {
    if (auto a = weak.lock()) {
      a->release();
      forget(a.get());
    }
  });
}

size_t Bindings::liveAdapters() const {
  size_t n = 0;
  for (const auto& [target, weak] : byTarget_) n += weak.expired() ? 0 : 1;
  return n;
}

// A released adapter must leave the cache, or adapter() would hand it out again for the same
// function. cache_ is keyed by function and self, hence the scan.
void Bindings::forget(const Adapter* adapter) {
  byTarget_.erase(adapter);
  for (auto it = cache_.begin(); it != cache_.end(); ++it) {
    if (auto a = it->second.lock(); !a || a.get() == adapter) {
      if (a.get() == adapter) {
        cache_.erase(it);
        return;
      }
    }
  }
}

void Bindings::purge() {
  insertionsSincePurge_ = 0;
  std::erase_if(cache_, [](const auto& entry) { return entry.second.expired(); });
  std::erase_if(byTarget_, [](const auto& entry) { return entry.second.expired(); });
}

}  // namespace gh::lua
