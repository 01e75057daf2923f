// Callbacks made from script functions, and callbacks as script values.
//
// A callback of type Callback<R(A...)> reaches scripts as a callback object
// and comes back from a script function (Algorithm of conversion: nil is no
// callback, a function goes through the per-state adapter cache, a callback
// object of the same type is used as it is, anything else is a type error).
// A callback type must be registered (Bindings::Register) before scripts can
// make one; otherwise "Delegate {0} not register".
#pragma once

#include <memory>
#include <string>
#include <type_traits>

#include "platform/Callback.h"
#include "platform/lua/Bind.h"
#include "platform/lua/Bindings.h"
#include "platform/lua/Guard.h"
#include "platform/lua/LuaHost.h"

namespace gh::lua {

template <class Sig>
struct CallbackTag {
  static inline const char id = 0;
};

// The type-erased callback inside a callback object.
struct CallbackHolderBase {
  virtual ~CallbackHolderBase() = default;
  virtual const void* tag() const = 0;
  virtual size_t entryCount() const = 0;
  virtual const std::shared_ptr<const void>& target(size_t i) const = 0;
  // Calls the callback with the arguments from stack index 2 on; pushes
  // the result. Throws.
  virtual int call(lua_State* L) const = 0;
  // Copies with `other`'s entries appended / without entry `index` /
  // without `other`'s entries. `other` is of the same type.
  virtual std::unique_ptr<CallbackHolderBase> plus(const CallbackHolderBase& other) const = 0;
  virtual std::unique_ptr<CallbackHolderBase> without(size_t index, const Bindings& bindings) const = 0;
  virtual std::unique_ptr<CallbackHolderBase> minus(const CallbackHolderBase& other) const = 0;
};

// Pushes a callback object owning `holder`.
void pushCallbackObject(lua_State* L, std::unique_ptr<CallbackHolderBase> holder);
// The holder of the callback object at idx, or nullptr.
CallbackHolderBase* toCallbackObject(lua_State* L, int idx);
// The registered script name of a callback type, or `fallback`.
std::string callbackTypeName(lua_State* L, const void* tag, const std::string& fallback);

// -- Signature names, for messages about unregistered types ----------------------

template <class T>
std::string typeLabel() {
  using D = std::remove_cvref_t<T>;
  if constexpr (std::is_void_v<D>) return "void";
  else if constexpr (std::is_same_v<D, bool>) return "bool";
  else if constexpr (std::is_same_v<D, int32_t>) return "int32";
  else if constexpr (std::is_same_v<D, uint32_t>) return "uint32";
  else if constexpr (std::is_same_v<D, int64_t>) return "int64";
  else if constexpr (std::is_same_v<D, uint64_t>) return "uint64";
  else if constexpr (std::is_same_v<D, float>) return "float";
  else if constexpr (std::is_same_v<D, double>) return "double";
  else if constexpr (std::is_same_v<D, char16_t>) return "char";
  else if constexpr (std::is_same_v<D, std::string>) return "string";
  else return Value<D>::expected();
}

// A parameter passed by reference is marked "ref": the script sees its
// value, and what the script does never reaches the caller's variable.
template <class A>
std::string parameterLabel() {
  constexpr bool byReference = std::is_lvalue_reference_v<A> && !std::is_const_v<std::remove_reference_t<A>>;
  return (byReference ? "ref " : "") + typeLabel<A>();
}

template <class Sig>
struct SignatureName;
template <class R, class... A>
struct SignatureName<R(A...)> {
  static std::string get() {
    std::string out = "Callback<" + typeLabel<R>() + "(";
    bool first = true;
    ((out += (first ? "" : ", ") + parameterLabel<A>(), first = false), ...);
    return out + ")>";
  }
};

// -- Calling script functions ---------------------------------------------------------

// Reads a callback's result: a number truncated toward zero, a character's
// low 16 bits, a boolean, a string, or an object of the expected class;
// any other value is a script error naming the expected type.
template <class R>
R readResult(lua_State* L, int idx) {
  if constexpr (std::is_same_v<R, std::string>) {
    if (lua_isnil(L, idx)) return std::string();
  }
  try {
    return Value<R>::check(L, idx);
  } catch (const ArgumentError& e) {
    throw ScriptError(format(msg::kWrongResult, {e.what()}));
  }
}

// The failure paths of a callback call, out of line so that the call
// itself stays small: a call from another thread, the closed state, the
// released function, and the script's error (popped, with a handler of the call's own).
[[noreturn]] void throwOffMainThread();
[[noreturn]] void throwClosedState();
[[noreturn]] void throwReleased();
[[noreturn]] void throwCallFailure(lua_State* L, bool ownHandler);

inline lua_State* Adapter::state() const {
  if (std::this_thread::get_id() != mainThread_) [[unlikely]] throwOffMainThread();
  if (!handle_->callbacks) [[unlikely]] throwClosedState();
  return handle_->callbacks;
}

inline int& Adapter::runningCalls() const { return handle_->runningCalls; }

inline int Adapter::pushTarget(lua_State* L) const {
  if (func_ == LUA_NOREF) [[unlikely]] throwReleased();
  lua_rawgeti(L, LUA_REGISTRYINDEX, func_);
  if (!withSelf_) return 1;
  lua_rawgeti(L, LUA_REGISTRYINDEX, self_);
  return 2;
}

// Call / CallWithSelf of an adapter: a protected call of its function with
// the arguments pushed left to right, on the state's callback thread; its
// stack is restored before the result (or the script's error, as
// ScriptError) reaches the caller. The message handler is the one the host
// keeps at the thread's base; a call nested in another one (a loader hook
// inside `require` in a callback) sees the frame of a bound function
// instead, and pushes a handler of its own.
template <class R, class... A>
R callAdapter(const Adapter& adapter, A&... args) {
  lua_State* L = adapter.state();
  StackGuard guard(L);
  int& running = adapter.runningCalls();
  const bool ownHandler = running > 0;
  const int handler = ownHandler ? pushTracebackHandler(L) : 1;
  int pushed = 0;
  try {
    pushed = adapter.pushTarget(L);
    // A push that throws has left nothing of its own on the stack.
    ((Value<std::remove_cvref_t<A>>::push(L, args), ++pushed), ...);
  } catch (...) {
    lua_pop(L, pushed + (ownHandler ? 1 : 0));
    throw;
  }
  ++running;
  const int status = lua_pcall(L, pushed - 1, std::is_void_v<R> ? 0 : 1, handler);
  --running;
  if (status != 0) throwCallFailure(L, ownHandler);
  if constexpr (std::is_void_v<R>) {
    if (ownHandler) lua_pop(L, 1);
  } else {
    std::optional<R> result;
    std::optional<ScriptError> failure;
    try {
      result.emplace(readResult<std::remove_cvref_t<R>>(L, -1));
    } catch (const ScriptError& e) {
      failure = e;
    }
    lua_pop(L, ownHandler ? 2 : 1);
    if (failure) throw *failure;
    return std::move(*result);
  }
}

// The one shared do-nothing callback of a type: ignores its arguments and
// returns the zero value (false, 0, none).
template <class Sig>
struct DoNothing;
template <class R, class... A>
struct DoNothing<R(A...)> {
  static const Callback<R(A...)>& get() {
    static const Callback<R(A...)> callback = Callback<R(A...)>::withTarget(
        std::make_shared<char>(), [](A...) -> R {
          if constexpr (!std::is_void_v<R>) return R();
        });
    return callback;
  }
};

template <class Sig>
struct AdapterCallback;
template <class R, class... A>
struct AdapterCallback<R(A...)> {
  // Every callback of this type made from one adapter shares one set of
  // entries, so a function bound to a thousand objects is one entry in
  // memory. The entry's target owns the adapter its function calls.
  static Callback<R(A...)> make(const std::shared_ptr<Adapter>& adapter) {
    using Type = Callback<R(A...)>;
    const void* tag = &CallbackTag<R(A...)>::id;
    if (std::shared_ptr<const void> shared = adapter->sharedEntries(tag)) return Type::fromShared(shared);
    Type made = Type::withTarget(adapter, [target = adapter.get()](A... args) -> R {
      return callAdapter<R, A...>(*target, args...);
    });
    adapter->setSharedEntries(tag, made.share());
    return made;
  }
};

// Creator of a type: the do-nothing callback for no function, otherwise a
// callback bound to the (cached) adapter of (function, self).
template <class Sig>
Callback<Sig> makeCallback(lua_State* L, int function, int self, bool withSelf) {
  Bindings& bindings = LuaHost::from(L).bindings();
  if (!bindings.callbackType(&CallbackTag<Sig>::id))
    throw CallError(format(msg::kDelegateNotRegistered, {SignatureName<Sig>::get()}));
  if (function == 0 || lua_isnoneornil(L, function)) return DoNothing<Sig>::get();
  return AdapterCallback<Sig>::make(bindings.adapter(L, function, self, withSelf));
}

template <class Sig>
struct CallbackHolder;

template <class R, class... A>
struct CallbackHolder<R(A...)> final : CallbackHolderBase {
  using Type = Callback<R(A...)>;
  explicit CallbackHolder(Type cb) : callback(std::move(cb)) {}

  const void* tag() const override { return &CallbackTag<R(A...)>::id; }
  size_t entryCount() const override { return callback.entryCount(); }
  const std::shared_ptr<const void>& target(size_t i) const override { return callback.target(i); }

  int call(lua_State* L) const override { return callWith(L, std::index_sequence_for<A...>{}); }

  std::unique_ptr<CallbackHolderBase> plus(const CallbackHolderBase& other) const override {
    Type combined = callback;
    combined += static_cast<const CallbackHolder&>(other).callback;
    return std::make_unique<CallbackHolder>(std::move(combined));
  }
  // Callback's `-=` removes the last occurrence of an entry; to drop entry
  // `index` exactly, the entries after it are popped from the end (each the
  // last occurrence of its own target) and made again from their adapters.
  // A native entry after it cannot be remade: then the last occurrence of
  // the target goes, which differs only in order among equal entries.
  std::unique_ptr<CallbackHolderBase> without(size_t index, const Bindings& bindings) const override {
    Type rest = callback;
    std::vector<Type> suffix;
    for (size_t j = callback.entryCount(); j-- > index + 1;) {
      std::shared_ptr<Adapter> adapter = bindings.adapterOf(callback.target(j).get());
      if (!adapter) {
        rest -= Type::withTarget(callback.target(index), {});
        return std::make_unique<CallbackHolder>(std::move(rest));
      }
      suffix.push_back(AdapterCallback<R(A...)>::make(adapter));
    }
    for (size_t j = callback.entryCount(); j-- > index;) rest -= Type::withTarget(callback.target(j), {});
    for (auto it = suffix.rbegin(); it != suffix.rend(); ++it) rest += *it;
    return std::make_unique<CallbackHolder>(std::move(rest));
  }
  std::unique_ptr<CallbackHolderBase> minus(const CallbackHolderBase& other) const override {
    Type rest = callback;
    rest -= static_cast<const CallbackHolder&>(other).callback;
    return std::make_unique<CallbackHolder>(std::move(rest));
  }

  static std::unique_ptr<CallbackHolderBase> create(lua_State* L, int function, int self, bool withSelf) {
    return std::make_unique<CallbackHolder>(makeCallback<R(A...)>(L, function, self, withSelf));
  }

  Type callback;

 private:
  template <size_t... I>
  int callWith([[maybe_unused]] lua_State* L, std::index_sequence<I...>) const {
    std::tuple<typename Param<A>::Held...> args{Param<A>::Reader::check(L, static_cast<int>(I) + 2)...};
    if constexpr (std::is_void_v<R>) {
      std::apply(callback, args);
      return 0;
    } else {
      R result = std::apply(callback, args);
      Value<std::remove_cvref_t<R>>::push(L, result);
      return 1;
    }
  }
};

// Registers a callback type under its script name ("System.Action_int",
// "ScriptFileLoader.READ_FILE_PROXY"); the name is also its constructor,
// callable with (function) or (function, self). One C++ type may be
// registered under several names (two types of one shape).
void registerCallbackTypeObject(lua_State* L, const void* tag, const std::string& name, const std::string& signature,
                                std::unique_ptr<CallbackHolderBase> (*create)(lua_State*, int, int, bool));

template <class Sig>
void registerCallbackType(lua_State* L, const std::string& name) {
  registerCallbackTypeObject(L, &CallbackTag<Sig>::id, name, SignatureName<Sig>::get(), &CallbackHolder<Sig>::create);
}

template <class R, class... A>
struct Value<Callback<R(A...)>> {
  using Type = Callback<R(A...)>;
  static bool is(lua_State* L, int idx) {
    if (lua_isnil(L, idx) || lua_isfunction(L, idx)) return true;
    const CallbackHolderBase* holder = toCallbackObject(L, idx);
    return holder && holder->tag() == &CallbackTag<R(A...)>::id;
  }
  static Type check(lua_State* L, int idx) {
    if (lua_isnil(L, idx)) return Type();
    if (lua_isfunction(L, idx)) return makeCallback<R(A...)>(L, idx, 0, false);
    const CallbackHolderBase* holder = toCallbackObject(L, idx);
    if (!holder || holder->tag() != &CallbackTag<R(A...)>::id)
      throwTypeError(L, idx, callbackTypeName(L, &CallbackTag<R(A...)>::id, SignatureName<R(A...)>::get()));
    return static_cast<const CallbackHolder<R(A...)>*>(holder)->callback;
  }
  static void push(lua_State* L, const Type& value) {
    if (!value) {
      lua_pushnil(L);
      return;
    }
    pushCallbackObject(L, std::make_unique<CallbackHolder<R(A...)>>(value));
  }
  static std::string expected() { return SignatureName<R(A...)>::get(); }
};

}  // namespace gh::lua
