// Per-state binding data: the callback-type registry (`DelegateFactory`)
// and the cache of callback adapters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <unordered_map>
#include <vector>

struct lua_State;

namespace gh::lua {

class LuaHost;
class Adapter;
struct CallbackHolderBase;
struct StateHandle;

// One registered callback type: its script name and how a callback of it
// is made from a script function (none: the shared do-nothing callback).
struct CallbackType {
  std::string name;
  // "Callback<int32(int32, int32)>": what a call passes and expects back.
  std::string signature;
  // (L, function index or 0, self index or 0, with-self form)
  std::unique_ptr<CallbackHolderBase> (*create)(lua_State* L, int function, int self, bool withSelf);
};

class Bindings {
 public:
  explicit Bindings(LuaHost& host);
  ~Bindings();
  Bindings(const Bindings&) = delete;
  Bindings& operator=(const Bindings&) = delete;

  // The core value types (int64, byte arrays, vectors, callbacks), DelegateFactory
  // and the general callback types; run once by the host.
  void install();

  // -- DelegateFactory ------------------------------------------------------------
  // A list of callback types to register; run now and again by every
  // Register(). Each list calls registerCallbackType<Sig>(...) (Delegates.h).
  using TypeList = std::function<void(lua_State* L)>;
  void addTypeList(TypeList list);
  // Empties the registry, then registers every type of every list.
  void Register();
  void addCallbackType(const void* tag, CallbackType type);
  const CallbackType* callbackType(const void* tag) const;
  size_t callbackTypeCount() const { return types_.size(); }

  // -- Adapters -----------------------------------------------------------------------
  // The adapter of (function at `function`, table at `self` or none), made
  // on first need and shared afterwards.
  std::shared_ptr<Adapter> adapter(lua_State* L, int function, int self, bool withSelf);
  // The adapter behind a callback entry's target, or nullptr for native
  // entries.
  std::shared_ptr<Adapter> adapterOf(const void* target) const;
  // Delayed release: at the host's next collect() the adapter's references
  // are released (calling it fails from then on) and it leaves the cache.
  void scheduleRelease(const std::shared_ptr<Adapter>& adapter);
  size_t liveAdapters() const;

  LuaHost& host() { return host_; }

 private:
  // A self value as a cache key: its Lua type and, for numbers and
  // booleans, its bits; objects by identity (the adapter holds a reference,
  // so the address stays unique while the entry can be found).
  using SelfKey = std::pair<int, uint64_t>;
  using Key = std::tuple<const void*, SelfKey, bool>;
  static SelfKey selfKey(lua_State* L, int self);
  void forget(const Adapter* adapter);
  void purge();

  LuaHost& host_;
  std::vector<TypeList> typeLists_;
  std::unordered_map<const void*, CallbackType> types_;
  std::map<Key, std::weak_ptr<Adapter>> cache_;
  std::unordered_map<const void*, std::weak_ptr<Adapter>> byTarget_;
  size_t insertionsSincePurge_ = 0;
};

// A callback adapter: the script function every call runs, the optional
// self table passed first, and the call form (Call or CallWithSelf).
class Adapter {
 public:
  Adapter(std::shared_ptr<StateHandle> handle, int function, int self, bool withSelf, const void* functionId);
  ~Adapter();
  Adapter(const Adapter&) = delete;
  Adapter& operator=(const Adapter&) = delete;

  // The thread to call on (StateHandle::callbacks); throws ScriptError
  // once the state has closed, or when called from any thread but the one
  // that made the adapter (the main thread), without touching the state.
  inline lua_State* state() const;
  // Pushes `func` and, in the with-self form, `self`; returns how many.
  // Throws ScriptError, with nothing pushed, once the references were
  // released. (Both inline in Delegates.h: they run on every call.)
  inline int pushTarget(lua_State* L) const;
  // StateHandle::runningCalls, counted by each call.
  inline int& runningCalls() const;
  void release();
  bool released() const;
  bool withSelf() const { return withSelf_; }
  const void* functionId() const { return functionId_; }
  // The entries of the last callback of type `tag` made from this adapter
  // (Callback::share), while one of them lives; else nullptr.
  std::shared_ptr<const void> sharedEntries(const void* tag) const {
    return tag == entriesTag_ ? entries_.lock() : nullptr;
  }
  void setSharedEntries(const void* tag, std::weak_ptr<const void> entries) {
    entriesTag_ = tag;
    entries_ = std::move(entries);
  }

 private:
  std::shared_ptr<StateHandle> handle_;
  int func_;
  int self_;
  bool withSelf_;
  const void* functionId_;
  // Adapters are made by scripts, so on the thread that runs them.
  const std::thread::id mainThread_ = std::this_thread::get_id();
  // Weak: the entries own the adapter.
  const void* entriesTag_ = nullptr;
  std::weak_ptr<const void> entries_;
};

}  // namespace gh::lua
