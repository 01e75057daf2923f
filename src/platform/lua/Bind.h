// Class binding: converting values between Lua and C++, wrapping C++
// callables as Lua functions, and building class tables.
//
//   gh::lua::ClassBuilder<SocketManager>(L, "SocketManager")
//       .constructor<>()
//       .staticFunction("send", [](int32_t n) { SocketManager::send(n); })
//       .staticProperty("onRecv", getter, setter);
//
// Errors take one road: argument checks and bound code throw C++
// exceptions; the single C entry point (invokeThunk) catches them, pushes
// the message and raises the Lua error after the catch block has ended, so
// no Lua error unwinds through live C++ objects and no C++ exception
// crosses a Lua frame.
#pragma once

#include <cstdint>
#include <cxxabi.h>
#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/ByteArray.h"
#include "platform/StringArray.h"
#include "platform/Callback.h"
#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaRef.h"
#include "platform/lua/Messages.h"
#include "platform/script_host.h"

namespace gh::lua {

// A bad argument: reported as "bad argument #index to 'op' (message)".
class ArgumentError : public std::runtime_error {
 public:
  ArgumentError(int index, const std::string& message) : std::runtime_error(message), index(index) {}
  int index;
};

// The type name scripts see for the value at idx: "number", "nil", or the
// class name of a bound object.
std::string typeNameAt(lua_State* L, int idx);
[[noreturn]] void throwTypeError(lua_State* L, int idx, const std::string& expected);

// A readable name of a C++ type, for messages about unbound classes.
std::string demangle(const std::type_info& type);

// -- Wrapped callables ----------------------------------------------------------

class Invoker {
 public:
  virtual ~Invoker() = default;
  // Reads the arguments from the stack, runs, pushes the results; throws.
  virtual int invoke(lua_State* L) = 0;
  // Whether the arguments on the stack fit this form (for overloads).
  virtual bool matches(lua_State* L) const = 0;
  // "(number, string)": the form's parameters, for messages.
  virtual std::string parameters() const = 0;
  // "(number, string) -> boolean": parameters and results, for the API
  // reference.
  virtual std::string signature() const = 0;
  // "boolean": the results alone ("" for none), the type of a property.
  virtual std::string result() const = 0;
};

// How a bound member is reached, as the API reference lists it.
enum class MemberKind { Constructor, Static, StaticProperty, StaticField, Method, Property, Field };
const char* memberKindName(MemberKind kind);

// Pushes a Lua function that runs `invoker`; `name` is the operation's name
// in error messages.
void pushInvoker(lua_State* L, const std::string& name, std::unique_ptr<Invoker> invoker);
// The same with several forms: the first whose `matches` holds runs.
void pushOverloads(lua_State* L, const std::string& name, std::vector<std::unique_ptr<Invoker>> forms);

// -- Objects --------------------------------------------------------------------

template <class T>
struct ClassTag {
  static inline const char id = 0;
  static inline std::string name;  // set when the class is bound
};

template <class T>
const std::string& className() {
  if (ClassTag<T>::name.empty()) ClassTag<T>::name = demangle(typeid(T));
  return ClassTag<T>::name;
}

// Marks a userdata as an ObjectBox (see toBox).
extern const char kObjectBoxMarker;

// The userdata behind every bound object.
struct ObjectBox {
  const void* tag;
  void* object;
  std::shared_ptr<void> owner;  // empty for components and borrowed objects
  std::weak_ptr<void> watch;    // components: seen as gone once destroyed
  bool (*alive)(const ObjectBox&) = nullptr;
  const char* marker = &kObjectBoxMarker;

  bool isAlive() const { return !alive || alive(*this); }
};

// The box at idx when it is a bound object (of any class), else nullptr.
ObjectBox* toBox(lua_State* L, int idx);
// Pushes the box for `object` (one userdata per live object), or nil.
void pushBox(lua_State* L, ObjectBox box);

template <class T>
bool componentAlive(const ObjectBox& box) {
  return !box.watch.expired() && !static_cast<T*>(box.object)->destroyed();
}

template <class T>
void pushObject(lua_State* L, const std::shared_ptr<T>& object) {
  if (!object) {
    lua_pushnil(L);
    return;
  }
  using U = std::remove_const_t<T>;
  ObjectBox box{&ClassTag<U>::id, const_cast<U*>(object.get()), {}, {}, nullptr};
  if constexpr (std::is_base_of_v<engine::Component, U>) {
    if (object->destroyed()) {
      lua_pushnil(L);
      return;
    }
    box.watch = object;
    box.alive = &componentAlive<U>;
  } else {
    box.owner = std::const_pointer_cast<U>(object);
  }
  pushBox(L, std::move(box));
}

// An object that the host keeps alive itself (a process-wide instance).
template <class T>
void pushBorrowed(lua_State* L, T& object) {
  pushObject(L, std::shared_ptr<T>(std::shared_ptr<void>(), &object));
}

// A scene object: its box sees the object gone once the engine frees it.
void pushGameObject(lua_State* L, engine::GameObject* object);
// A scene object's transform: gone with its object.
void pushTransform(lua_State* L, engine::Transform* transform);

template <class T>
T* toObject(lua_State* L, int idx) {
  ObjectBox* box = toBox(L, idx);
  if (!box || box->tag != &ClassTag<T>::id) return nullptr;
  return static_cast<T*>(box->object);
}

// -- Engine objects of a class known only at run time ----------------------------

// How an engine object (a component, texture, material, ...) of one bound
// class is pushed when only its EngineObject base is at hand: the object
// handed to "bind", an object value of a configured field. ClassBuilder
// registers every bound class that derives from EngineObject.
struct EngineClass {
  engine::EngineObject* (*cast)(void* object);  // a box's object as its base
  void (*push)(lua_State* L, const std::shared_ptr<engine::EngineObject>& object);
};

void registerEngineClass(const void* tag, const std::type_info& type, EngineClass ops);
// The class of a box's tag, or nullptr when that class is no engine object.
const EngineClass* engineClassOfTag(const void* tag);
// The class bound for the object's own (most derived) type, or nullptr.
const EngineClass* engineClassOf(const engine::EngineObject& object);

template <class T>
struct EngineClassOps {
  static engine::EngineObject* cast(void* object) { return static_cast<T*>(object); }
  static void push(lua_State* L, const std::shared_ptr<engine::EngineObject>& object) {
    pushObject(L, std::static_pointer_cast<T>(object));
  }
};

// -- Class types ------------------------------------------------------------------

// How scripts add and find components of one bound class on a scene object.
// A component class opts in by deriving from engine::Component and being
// bound with ClassBuilder: the builder fills these in. AddComponent needs a
// default constructor; without one, scripts can only find the class's
// components (GetComponent).
struct ComponentClass {
  // A new component on the object; nullptr when the class has no default
  // constructor.
  std::shared_ptr<engine::Component> (*add)(engine::GameObject& object);
  // The object's first live component of the class, or null.
  std::shared_ptr<engine::Component> (*get)(const engine::GameObject& object);
  // Pushes a component of the class as its own class.
  void (*push)(lua_State* L, const std::shared_ptr<engine::Component>& component);
  // The box's object as the engine component it is.
  engine::Component* (*component)(void* object);
};

// A component of a class known only at run time (AddComponent's result).
struct ComponentValue {
  std::shared_ptr<engine::Component> component;
  const ComponentClass* type = nullptr;
};

// What `typeof(Class)` gives scripts: one per bound class.
struct TypeInfo {
  std::string name;
  const ComponentClass* component = nullptr;  // component classes only
};

template <class T>
struct TypeOf {
  static inline TypeInfo info;
};

// The type of the bound class table at idx, or nullptr for other values.
const TypeInfo* typeOfClassTable(lua_State* L, int idx);
// The type of the bound object at idx, or nullptr for other values.
const TypeInfo* typeOfObject(lua_State* L, int idx);

template <class T>
struct ComponentOps {
  static std::shared_ptr<engine::Component> add(engine::GameObject& object);
  static std::shared_ptr<engine::Component> get(const engine::GameObject& object) {
    return object.GetComponent<T>();
  }
  static void push(lua_State* L, const std::shared_ptr<engine::Component>& component);
  static engine::Component* component(void* object) { return static_cast<T*>(object); }
  static inline const ComponentClass ops{std::is_default_constructible_v<T> ? &ComponentOps::add : nullptr,
                                         &ComponentOps::get, &ComponentOps::push, &ComponentOps::component};
};

// The classes scripts see above every component (`Component`, `Behaviour`):
// never added; `GetComponent(typeof(Component))` finds the object's first
// live component of any class and hands it to scripts as its own bound
// class (as a Component when its class is not bound).
struct BaseComponentOps {
  static std::shared_ptr<engine::Component> get(const engine::GameObject& object);
  static void push(lua_State* L, const std::shared_ptr<engine::Component>& component);
  static engine::Component* component(void* object) { return static_cast<engine::Component*>(object); }
  static inline const ComponentClass ops{nullptr, &get, &push, &component};
};

// A binding-only class: the stand-in's components all have `enabled`, so
// each is a Behaviour as scripts see it.
struct Behaviour : engine::Component {};

template <>
struct ComponentOps<engine::Component> : BaseComponentOps {};
template <>
struct ComponentOps<Behaviour> : BaseComponentOps {};

// -- Values ---------------------------------------------------------------------

// Value<T>: is(L, idx), check(L, idx) -> T (throws ArgumentError),
// push(L, value) and expected() (the type name in messages).
template <class T, class Enable = void>
struct Value;

template <>
struct Value<bool> {
  static bool is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TBOOLEAN; }
  static bool check(lua_State* L, int idx) {
    if (!is(L, idx)) throwTypeError(L, idx, expected());
    return lua_toboolean(L, idx) != 0;
  }
  static void push(lua_State* L, bool value) { lua_pushboolean(L, value); }
  static std::string expected() { return "boolean"; }
};

// A number truncated toward zero to a 32-bit or smaller integer; values out
// of the type's range wrap like an unchecked cast.
template <class T>
struct Value<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> && (sizeof(T) <= 4)>> {
  static bool is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TNUMBER; }
  static T check(lua_State* L, int idx) {
    if (!is(L, idx)) throwTypeError(L, idx, expected());
    return fromNumber(lua_tonumber(L, idx));
  }
  static T fromNumber(double n) {
    if (!std::isfinite(n) || std::fabs(n) >= 9.2e18) return 0;
    return static_cast<T>(static_cast<uint64_t>(static_cast<int64_t>(n)));
  }
  static void push(lua_State* L, T value) { lua_pushnumber(L, static_cast<lua_Number>(value)); }
  static std::string expected() { return "number"; }
};

template <class T>
struct Value<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static bool is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TNUMBER; }
  static T check(lua_State* L, int idx) {
    if (!is(L, idx)) throwTypeError(L, idx, expected());
    return static_cast<T>(lua_tonumber(L, idx));
  }
  static void push(lua_State* L, T value) { lua_pushnumber(L, static_cast<lua_Number>(value)); }
  static std::string expected() { return "number"; }
};

// Engine enumerations reach scripts as their numbers, the values of the
// enumeration's bound constants (`LogType.Error`, `LoadSceneMode.Additive`).
template <class T>
struct Value<T, std::enable_if_t<std::is_enum_v<T>>> {
  using Number = std::underlying_type_t<T>;
  static bool is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TNUMBER; }
  static T check(lua_State* L, int idx) { return static_cast<T>(Value<Number>::check(L, idx)); }
  static void push(lua_State* L, T value) { lua_pushnumber(L, static_cast<lua_Number>(static_cast<Number>(value))); }
  static std::string expected() { return "number"; }
};

// 64-bit integers: the host's one 64-bit value type (see Int64.h); plain
// numbers are accepted where one is expected.
bool isInt64(lua_State* L, int idx);
int64_t checkInt64(lua_State* L, int idx);
void pushInt64(lua_State* L, int64_t value);

template <class T>
struct Value<T, std::enable_if_t<std::is_integral_v<T> && (sizeof(T) == 8)>> {
  static bool is(lua_State* L, int idx) { return isInt64(L, idx); }
  static T check(lua_State* L, int idx) { return static_cast<T>(checkInt64(L, idx)); }
  static void push(lua_State* L, T value) { pushInt64(L, static_cast<int64_t>(value)); }
  static std::string expected() { return "int64"; }
};

template <>
struct Value<std::string> {
  static bool is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TSTRING; }
  static std::string check(lua_State* L, int idx) {
    if (!is(L, idx)) throwTypeError(L, idx, expected());
    size_t length = 0;
    const char* s = lua_tolstring(L, idx, &length);
    return std::string(s, length);
  }
  static void push(lua_State* L, const std::string& value) { lua_pushlstring(L, value.data(), value.size()); }
  static std::string expected() { return "string"; }
};

// A character: a number whose low 16 bits are the code unit.
template <>
struct Value<char16_t> {
  static bool is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TNUMBER; }
  static char16_t check(lua_State* L, int idx) {
    if (!is(L, idx)) throwTypeError(L, idx, expected());
    return static_cast<char16_t>(Value<int32_t>::fromNumber(lua_tonumber(L, idx)) & 0xFFFF);
  }
  static void push(lua_State* L, char16_t value) { lua_pushnumber(L, value); }
  static std::string expected() { return "number"; }
};

// The byte array (see ByteArray binding in Bind.cpp): a native array, a Lua
// string (copied into a new array) or nil.
template <>
struct Value<ByteArray> {
  static bool is(lua_State* L, int idx) {
    return lua_isnil(L, idx) || lua_type(L, idx) == LUA_TSTRING || toObject<Bytes>(L, idx) != nullptr;
  }
  static ByteArray check(lua_State* L, int idx);
  static void push(lua_State* L, const ByteArray& value) { pushObject(L, value); }
  static std::string expected() { return "byte[]"; }
};

// The string array (see ArrayTypes.cpp): a native array, a Lua list of
// strings (copied into a new array) or nil.
template <>
struct Value<StringArray> {
  static bool is(lua_State* L, int idx) {
    return lua_isnil(L, idx) || lua_istable(L, idx) || toObject<Strings>(L, idx) != nullptr;
  }
  static StringArray check(lua_State* L, int idx);
  static void push(lua_State* L, const StringArray& value) { pushObject(L, value); }
  static std::string expected() { return "string[]"; }
};

template <>
struct Value<ScriptTableRef> {
  static bool is(lua_State* L, int idx) { return lua_isnil(L, idx) || lua_istable(L, idx); }
  static ScriptTableRef check(lua_State* L, int idx) {
    if (lua_isnil(L, idx)) return nullptr;
    if (!lua_istable(L, idx)) throwTypeError(L, idx, expected());
    return std::make_shared<LuaTable>(L, idx);
  }
  // Runs on every callback call with a table: an exact type test, not a
  // dynamic_cast (LuaTable is final).
  static void push(lua_State* L, const ScriptTableRef& value) {
    if (!value || typeid(*value) != typeid(LuaTable)) {
      lua_pushnil(L);
      return;
    }
    static_cast<const LuaTable&>(*value).push(L);
  }
  static std::string expected() { return "table"; }
};

// A list of strings as a plain Lua list (1-based), copied each way.
template <>
struct Value<std::vector<std::string>> {
  static bool is(lua_State* L, int idx) { return lua_istable(L, idx); }
  static std::vector<std::string> check(lua_State* L, int idx);
  static void push(lua_State* L, const std::vector<std::string>& value);
  static std::string expected() { return "table of strings"; }
};

// A list of bound objects, as a Lua list from 1 (what scripts iterate with
// ipairs); only returned, never taken.
template <class T>
struct Value<std::vector<std::shared_ptr<T>>> {
  static void push(lua_State* L, const std::vector<std::shared_ptr<T>>& value) {
    lua_createtable(L, static_cast<int>(value.size()), 0);
    for (size_t i = 0; i < value.size(); ++i) {
      Value<std::shared_ptr<T>>::push(L, value[i]);
      lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
  }
  static std::string expected() { return "table of " + Value<std::shared_ptr<T>>::expected(); }
};

// An optional value: nil is none.
template <class T>
struct Value<std::optional<T>> {
  static bool is(lua_State* L, int idx) { return lua_isnoneornil(L, idx) || Value<T>::is(L, idx); }
  static std::optional<T> check(lua_State* L, int idx) {
    if (lua_isnoneornil(L, idx)) return std::nullopt;
    return Value<T>::check(L, idx);
  }
  static void push(lua_State* L, const std::optional<T>& value) {
    if (value) {
      Value<T>::push(L, *value);
    } else {
      lua_pushnil(L);
    }
  }
  static std::string expected() { return Value<T>::expected(); }
};

// A native address: a raw pointer (light userdata); nil is null.
template <>
struct Value<uint8_t*> {
  static bool is(lua_State* L, int idx) { return lua_isnil(L, idx) || lua_islightuserdata(L, idx); }
  static uint8_t* check(lua_State* L, int idx) {
    if (lua_isnil(L, idx)) return nullptr;
    if (!lua_islightuserdata(L, idx)) throwTypeError(L, idx, expected());
    return static_cast<uint8_t*>(lua_touserdata(L, idx));
  }
  static void push(lua_State* L, uint8_t* value) {
    if (value) {
      lua_pushlightuserdata(L, value);
    } else {
      lua_pushnil(L);
    }
  }
  static std::string expected() { return "native address"; }
};

// Bound objects held by shared pointer; nil is a null pointer.
template <class T>
struct Value<std::shared_ptr<T>, std::enable_if_t<std::is_class_v<T>>> {
  using U = std::remove_const_t<T>;
  static bool is(lua_State* L, int idx) { return lua_isnil(L, idx) || toObject<U>(L, idx) != nullptr; }
  static std::shared_ptr<T> check(lua_State* L, int idx) {
    if (lua_isnil(L, idx)) return nullptr;
    ObjectBox* box = toBox(L, idx);
    if (!box || box->tag != &ClassTag<U>::id) throwTypeError(L, idx, expected());
    if (!box->isAlive()) throw ArgumentError(idx, format(msg::kDestroyed, {className<U>()}));
    if (box->owner) return std::shared_ptr<T>(box->owner, static_cast<U*>(box->object));
    if (auto watched = box->watch.lock()) return std::shared_ptr<T>(watched, static_cast<U*>(box->object));
    return std::shared_ptr<T>(std::shared_ptr<void>(), static_cast<U*>(box->object));
  }
  static void push(lua_State* L, const std::shared_ptr<T>& value) { pushObject(L, value); }
  static std::string expected() { return className<U>(); }
};

// Vectors: Lua tables {x, y[, z]} under the Vector2 / Vector3 metatables
// (Vectors.cpp), copied each way like the engine's value types.
template <>
struct Value<engine::Vector2> {
  static bool is(lua_State* L, int idx);
  static engine::Vector2 check(lua_State* L, int idx);
  static void push(lua_State* L, const engine::Vector2& value);
  static std::string expected() { return "Vector2"; }
};
template <>
struct Value<engine::Vector3> {
  static bool is(lua_State* L, int idx);
  static engine::Vector3 check(lua_State* L, int idx);
  static void push(lua_State* L, const engine::Vector3& value);
  static std::string expected() { return "Vector3"; }
};

// Scene objects are owned by the engine's tree, not by scripts: a box holds
// the object's lifetime token and sees the object gone once it is freed.
template <>
struct Value<engine::GameObject*> {
  static bool is(lua_State* L, int idx) { return lua_isnil(L, idx) || toObject<engine::GameObject>(L, idx); }
  static engine::GameObject* check(lua_State* L, int idx);
  static void push(lua_State* L, engine::GameObject* value) { pushGameObject(L, value); }
  static std::string expected() { return className<engine::GameObject>(); }
};

template <>
struct Value<engine::Transform*> {
  static bool is(lua_State* L, int idx) { return lua_isnil(L, idx) || toObject<engine::Transform>(L, idx); }
  static engine::Transform* check(lua_State* L, int idx);
  static void push(lua_State* L, engine::Transform* value) { pushTransform(L, value); }
  static std::string expected() { return className<engine::Transform>(); }
};

template <>
struct Value<ComponentValue> {
  static void push(lua_State* L, const ComponentValue& value) {
    if (!value.component || !value.type) {
      lua_pushnil(L);
    } else {
      value.type->push(L, value.component);
    }
  }
  static std::string expected() { return "component"; }
};

// A `T&` parameter: a live bound object of class T, never nil.
template <class T>
struct ObjectRef {
  static bool is(lua_State* L, int idx) { return toObject<T>(L, idx) != nullptr; }
  static T& check(lua_State* L, int idx) {
    ObjectBox* box = toBox(L, idx);
    if (!box || box->tag != &ClassTag<T>::id) throwTypeError(L, idx, className<T>());
    if (!box->isAlive()) throw ArgumentError(idx, format(msg::kDestroyed, {className<T>()}));
    return *static_cast<T*>(box->object);
  }
  static std::string expected() { return className<T>(); }
};

// How a parameter of type A is read: references to bound classes through
// ObjectRef, everything else by value (const& and a by-reference int that
// is only read, like the read-file hook's size).
template <class A>
struct Param {
  using Decayed = std::remove_cvref_t<A>;
  static constexpr bool object = std::is_lvalue_reference_v<A> && std::is_class_v<Decayed> &&
                                 !std::is_const_v<std::remove_reference_t<A>>;
  using Reader = std::conditional_t<object, ObjectRef<Decayed>, Value<Decayed>>;
  using Held = std::conditional_t<object, Decayed&, Decayed>;
};

// -- Function traits -------------------------------------------------------------

template <class F>
struct FunctionTraits : FunctionTraits<decltype(&F::operator())> {};
template <class R, class... A>
struct FunctionTraits<R (*)(A...)> {
  using Result = R;
  using Args = std::tuple<A...>;
};
template <class C, class R, class... A>
struct FunctionTraits<R (C::*)(A...) const> {
  using Result = R;
  using Args = std::tuple<A...>;
};
template <class C, class R, class... A>
struct FunctionTraits<R (C::*)(A...)> {
  using Result = R;
  using Args = std::tuple<A...>;
};

// Pushes a result; a std::tuple gives several results (an operation with
// out parameters returns them after its result).
template <class T>
int pushResults(lua_State* L, const T& value) {
  Value<std::remove_cvref_t<T>>::push(L, value);
  return 1;
}
template <class... T>
int pushResults(lua_State* L, const std::tuple<T...>& values) {
  std::apply([L](const auto&... v) { (Value<std::remove_cvref_t<decltype(v)>>::push(L, v), ...); }, values);
  return static_cast<int>(sizeof...(T));
}

// The script-side names of what an operation returns ("" for none).
template <class R>
struct ResultLabel {
  static std::string get() { return Value<std::remove_cvref_t<R>>::expected(); }
};
template <>
struct ResultLabel<void> {
  static std::string get() { return ""; }
};
template <class... T>
struct ResultLabel<std::tuple<T...>> {
  static std::string get() {
    std::string out;
    ((out += (out.empty() ? "" : ", ") + Value<std::remove_cvref_t<T>>::expected()), ...);
    return out;
  }
};

template <class F, class R, class ArgsTuple>
class FunctionInvoker;

template <class F, class R, class... A>
class FunctionInvoker<F, R, std::tuple<A...>> final : public Invoker {
 public:
  explicit FunctionInvoker(F f) : f_(std::move(f)) {}

  int invoke(lua_State* L) override { return call(L, std::index_sequence_for<A...>{}); }

  bool matches(lua_State* L) const override {
    return lua_gettop(L) == static_cast<int>(sizeof...(A)) && fits(L, std::index_sequence_for<A...>{});
  }

  std::string parameters() const override {
    std::string out = "(";
    ((out += (out.size() > 1 ? ", " : "") + Param<A>::Reader::expected()), ...);
    return out + ")";
  }

  std::string signature() const override {
    const std::string results = result();
    return results.empty() ? parameters() : parameters() + " -> " + results;
  }
  std::string result() const override { return ResultLabel<R>::get(); }

 private:
  template <size_t... I>
  bool fits([[maybe_unused]] lua_State* L, std::index_sequence<I...>) const {
    return (Param<A>::Reader::is(L, static_cast<int>(I) + 1) && ...);
  }

  template <size_t... I>
  int call([[maybe_unused]] lua_State* L, std::index_sequence<I...>) {
    // Braced initialisation reads the arguments left to right.
    std::tuple<typename Param<A>::Held...> args{Param<A>::Reader::check(L, static_cast<int>(I) + 1)...};
    if constexpr (std::is_void_v<R>) {
      std::apply(f_, std::move(args));
      return 0;
    } else {
      R result = std::apply(f_, std::move(args));
      return pushResults(L, result);
    }
  }

  F f_;
};

template <class F>
std::unique_ptr<Invoker> makeInvoker(F f) {
  using Traits = FunctionTraits<std::decay_t<F>>;
  return std::make_unique<FunctionInvoker<std::decay_t<F>, typename Traits::Result, typename Traits::Args>>(
      std::move(f));
}

// A member function as a callable taking the object first.
template <class T, class R, class... A>
auto memberCallable(R (T::*method)(A...)) {
  return [method](T& self, A... args) -> R { return (self.*method)(std::forward<A>(args)...); };
}
template <class T, class R, class... A>
auto memberCallable(R (T::*method)(A...) const) {
  return [method](T& self, A... args) -> R { return (self.*method)(std::forward<A>(args)...); };
}

template <class F>
auto callable(F f) {
  if constexpr (std::is_member_function_pointer_v<F>) {
    return memberCallable(f);
  } else {
    return f;
  }
}

// -- Class tables ----------------------------------------------------------------

// Pushes the table at a dotted path ("SevenZip.Compression.LZMA"), creating
// the missing tables on the way; existing tables are reused.
void pushNamespace(lua_State* L, const std::string& path);

// The C side of ClassBuilder, independent of the class.
class ClassTable {
 public:
  // Creates the class table at `path` and the instance metatable under tag;
  // both carry `type` for typeof.
  ClassTable(lua_State* L, const void* tag, const std::string& path, const TypeInfo* type);
  ~ClassTable();
  ClassTable(const ClassTable&) = delete;
  ClassTable& operator=(const ClassTable&) = delete;

  // Each add also describes the member in the class's member list
  // (ApiReference.h reads it back from the live state).
  void addStatic(const std::string& name, std::vector<std::unique_ptr<Invoker>> forms);
  void addStaticProperty(const std::string& name, std::unique_ptr<Invoker> getter, std::unique_ptr<Invoker> setter,
                         MemberKind kind = MemberKind::StaticProperty);
  void addMethod(const std::string& name, std::vector<std::unique_ptr<Invoker>> forms);
  void addProperty(const std::string& name, std::unique_ptr<Invoker> getter, std::unique_ptr<Invoker> setter,
                   MemberKind kind = MemberKind::Property);
  const std::string& shortName() const { return shortName_; }

 private:
  void describe(const std::string& name, MemberKind kind, const std::string& signature, bool readOnly);

  lua_State* L_;
  std::string shortName_;
  int classTable_;    // absolute stack indices while building
  int members_;
  int staticGet_;
  int staticSet_;
  int methods_;
  int getters_;
  int setters_;
  int base_;
};

template <class T>
class ClassBuilder {
 public:
  ClassBuilder(lua_State* L, const std::string& path) : L_(L), table_(L, &ClassTag<T>::id, path, &TypeOf<T>::info) {
    ClassTag<T>::name = table_.shortName();
    TypeOf<T>::info.name = table_.shortName();
    if constexpr (std::is_base_of_v<engine::EngineObject, T>)
      registerEngineClass(&ClassTag<T>::id, typeid(T), {&EngineClassOps<T>::cast, &EngineClassOps<T>::push});
    if constexpr (std::is_base_of_v<engine::Component, T>) {
      TypeOf<T>::info.component = &ComponentOps<T>::ops;
      // What every component has; a class may bind its own over these.
      property("gameObject", [](T& self) { return &self.gameObject(); });
      property("transform", [](T& self) { return &self.gameObject().transform(); });
      property(
          "enabled", [](T& self) { return self.enabled(); }, [](T& self, bool on) { self.setEnabled(on); });
    }
  }

  // `New` from the constructor of T taking A...
  template <class... A>
  ClassBuilder& constructor() {
    return staticFunction("New", [](A... args) { return std::make_shared<T>(std::move(args)...); });
  }

  // A static operation; several callables make one operation whose form is
  // chosen by the count and types of the arguments.
  template <class... F>
  ClassBuilder& staticFunction(const std::string& name, F... forms) {
    std::vector<std::unique_ptr<Invoker>> invokers;
    (invokers.push_back(makeInvoker(callable(forms))), ...);
    table_.addStatic(name, std::move(invokers));
    return *this;
  }

  // An instance operation (self first: a member function or a callable
  // taking T&).
  template <class... F>
  ClassBuilder& method(const std::string& name, F... forms) {
    std::vector<std::unique_ptr<Invoker>> invokers;
    (invokers.push_back(makeInvoker(callable(forms))), ...);
    table_.addMethod(name, std::move(invokers));
    return *this;
  }

  template <class G>
  ClassBuilder& property(const std::string& name, G getter) {
    table_.addProperty(name, makeInvoker(callable(getter)), nullptr);
    return *this;
  }
  template <class G, class S>
  ClassBuilder& property(const std::string& name, G getter, S setter) {
    table_.addProperty(name, makeInvoker(callable(getter)), makeInvoker(callable(setter)));
    return *this;
  }

  // A data member (of T or a base of T) read and written as a table field.
  template <class V, class B>
  ClassBuilder& field(const std::string& name, V B::*member) {
    static_assert(std::is_base_of_v<B, T>, "a member of the class or of a base");
    table_.addProperty(
        name, makeInvoker([member](T& self) -> V { return self.*member; }),
        makeInvoker([member](T& self, V value) { self.*member = std::move(value); }), MemberKind::Field);
    return *this;
  }

  // A field whose reads and writes go through the class, so that it can
  // react to them; scripts see a field.
  template <class G, class S>
  ClassBuilder& field(const std::string& name, G getter, S setter) {
    table_.addProperty(name, makeInvoker(callable(getter)), makeInvoker(callable(setter)), MemberKind::Field);
    return *this;
  }

  template <class G>
  ClassBuilder& staticProperty(const std::string& name, G getter) {
    table_.addStaticProperty(name, makeInvoker(getter), nullptr);
    return *this;
  }
  template <class G, class S>
  ClassBuilder& staticProperty(const std::string& name, G getter, S setter) {
    table_.addStaticProperty(name, makeInvoker(getter), makeInvoker(setter));
    return *this;
  }
  template <class V>
  ClassBuilder& staticField(const std::string& name, V* variable) {
    table_.addStaticProperty(
        name, makeInvoker([variable]() -> V { return *variable; }),
        makeInvoker([variable](V value) { *variable = std::move(value); }), MemberKind::StaticField);
    return *this;
  }
  template <class V>
  ClassBuilder& staticConstant(const std::string& name, V value) {
    return staticProperty(name, [value]() -> V { return value; });
  }

 private:
  lua_State* L_;
  ClassTable table_;
};

template <class T>
std::shared_ptr<engine::Component> ComponentOps<T>::add(engine::GameObject& object) {
  if constexpr (std::is_default_constructible_v<T>) {
    return object.AddComponent<T>();
  } else {
    return nullptr;
  }
}

template <class T>
void ComponentOps<T>::push(lua_State* L, const std::shared_ptr<engine::Component>& component) {
  pushObject(L, std::static_pointer_cast<T>(component));
}

}  // namespace gh::lua
