/*
 * Builds the Lua side of bound C++ classes and carries calls and values across the border. A
 * ClassTable fills lookup tables that the metatables hold as upvalues, so a script's access lands
 * in a closure made by pushInvoker, which runs the Invoker stored beside it. Objects travel as
 * ObjectBox userdata: pushBox reuses a live box from a weak cache or makes one, and toBox
 * recognises it on the way back. The Lua registry is the shared state, holding the cache, the
 * invoker metatable and one instance metatable per class tag. A class therefore has to be bound
 * before one of its objects is pushed.
 */
#include "platform/lua/Bind.h"

#include <cstdlib>
#include <typeindex>
#include <unordered_map>

#include "platform/lua/Guard.h"

namespace gh::lua {
namespace {

// Only the address matters: it is a registry key that cannot collide with another library's, and
// the value is not read.
const char kObjectCache = 0;
const char kInvokerMeta = 0;
// The metatable field of class tables and instances that holds their TypeInfo.
const char kTypeKey[] = "__type";
// The class metatable field that lists the members: name -> {kind, signature, readOnly}.
const char kMembersKey[] = "__members";

struct InvokerBox {
  std::unique_ptr<Invoker> invoker;
};

// Lua frees the userdata's memory itself, so this runs just the destructor, which deletes the
// invoker.
int invokerGc(lua_State* L) {
  static_cast<InvokerBox*>(lua_touserdata(L, 1))->~InvokerBox();
  return 0;
}

// The operation's name (upvalue 1) is read only on the error path: this
// runs on every bound call.
int invokeThunk(lua_State* L) {
  auto* box = static_cast<InvokerBox*>(lua_touserdata(L, lua_upvalueindex(2)));
  try {
    return box->invoker->invoke(L);
  } catch (...) {
    // Called inside the handler because pushCurrentError rethrows the exception in flight to find
    // its type.
    pushCurrentError(L, lua_tostring(L, lua_upvalueindex(1)));
  }
  return lua_error(L);
}

// Forms are tried in the order they were bound, which decides calls that fit several. For example
// nil fits both a byte[] and a string[] parameter, so the form bound first runs.
class OverloadInvoker final : public Invoker {
 public:
  OverloadInvoker(std::string name, std::vector<std::unique_ptr<Invoker>> forms)
      : name_(std::move(name)), forms_(std::move(forms)) {}

  int invoke(lua_State* L) override {
    for (auto& form : forms_)
      if (form->matches(L)) return form->invoke(L);
    // Lists what the script passed: a call with 1 and "a" gives "number, string".
    std::string given;
    for (int i = 1; i <= lua_gettop(L); ++i) given += (i > 1 ? ", " : "") + typeNameAt(L, i);
    throw CallError(format(msg::kNoOverload, {name_, given}));
  }
  bool matches(lua_State* L) const override {
    for (const auto& form : forms_)
      if (form->matches(L)) return true;
    return false;
  }
  std::string parameters() const override {
    std::string out;
    for (const auto& form : forms_) out += (out.empty() ? "" : " | ") + form->parameters();
    return out;
  }
  std::string signature() const override {
    std::string out;
    for (const auto& form : forms_) out += (out.empty() ? "" : " | ") + form->signature();
    return out;
  }
  // Speaks for the first form alone and needs the list to be non-empty.
  std::string result() const override { return forms_.front()->result(); }

 private:
  std::string name_;
  std::vector<std::unique_ptr<Invoker>> forms_;
};

// -- Object boxes -----------------------------------------------------------------

int boxGc(lua_State* L) {
  // Drops the box's owner and watch references. For a component or scene object the owner is
  // empty, so collecting the box does not end the object's life.
  static_cast<ObjectBox*>(lua_touserdata(L, 1))->~ObjectBox();
  return 0;
}

int boxToString(lua_State* L) {
  auto* box = static_cast<ObjectBox*>(lua_touserdata(L, 1));
  if (!box->isAlive()) {
    lua_pushliteral(L, "null");
    return 1;
  }
  // The upvalue is the instance metatable itself, which carries the class's short name.
  lua_getfield(L, lua_upvalueindex(1), "__name");
  return 1;
}

// Same object, or two objects that are both gone.
int boxEq(lua_State* L) {
  // The liveness comparison matters when memory is reused: a box of a destroyed object and a box
  // of a new one at the same address hold equal pointers, yet one is alive and the other is not,
  // so they differ. Anything that is no box makes the result false.
  ObjectBox* a = toBox(L, 1);
  ObjectBox* b = toBox(L, 2);
  lua_pushboolean(L, a && b && ((a->object == b->object && a->isAlive() == b->isAlive()) ||
                                (!a->isAlive() && !b->isAlive())));
  return 1;
}

// obj:Equals(other): the engine's object equality, under which a destroyed
// object equals nil. Lua's own == never asks a metamethod about nil, so
// scripts test a held component with Equals.
int boxEquals(lua_State* L) {
  ObjectBox* a = toBox(L, 1);
  if (!a) {
    // This function is registered directly, not through invokeThunk, so it raises its own error.
    // The formatted strings are temporaries that end with this statement, before lua_error jumps
    // out of the function.
    lua_pushstring(L, format(msg::kBadArgument, {"1", "Equals", format(msg::kExpected, {"object", typeNameAt(L, 1)})})
                          .c_str());
    return lua_error(L);
  }
  if (lua_isnoneornil(L, 2)) {
    lua_pushboolean(L, !a->isAlive());
    return 1;
  }
  return boxEq(L);
}

// Scene objects and transforms live as long as the lifetime token; unlike componentAlive, no
// destroyed flag is consulted.
bool gameObjectAlive(const ObjectBox& box) { return !box.watch.expired(); }

// The missing-member error of instances: upvalue the class name.
int instanceMissing(lua_State* L) {
  lua_pushstring(L, format(msg::kNoMember, {lua_tostring(L, lua_upvalueindex(1)), describeValue(L, 2)}).c_str());
  return lua_error(L);
}

// __index of instances, in Lua so that the JIT compiles a method lookup
// into the calling script's trace: methods first, then property getters.
const char kInstanceIndexChunk[] = R"lua(
local methods, getters, missing = ...
return function(object, key)
  local method = methods[key]
  if method ~= nil then return method end
  local getter = getters[key]
  if getter ~= nil then return getter(object) end
  return missing(object, key)
end
)lua";

// Pushes the __index function over the methods and getters tables at the
// given stack indices.
void pushInstanceIndex(lua_State* L, int methods, int getters, const std::string& className) {
  // The indices must be absolute, since the pushes below move the top. The length leaves out the
  // literal's terminating zero, which is not Lua source.
  if (luaL_loadbuffer(L, kInstanceIndexChunk, sizeof kInstanceIndexChunk - 1, "=index") != 0)
    throw std::logic_error(std::string("instance index chunk: ") + lua_tostring(L, -1));
  lua_pushvalue(L, methods);
  lua_pushvalue(L, getters);
  lua_pushlstring(L, className.data(), className.size());
  lua_pushcclosure(L, instanceMissing, 1);
  // Runs the chunk once, leaving the function it returns. That function holds the tables
  // themselves, not copies, so members added after this call are found too.
  lua_call(L, 3, 1);
}

// __newindex of instances: upvalues (setters, getters, class name).
int instanceNewIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  // Setters are looked up first; the getters are consulted just to choose the message. A name with
  // a getter but no setter is read-only, and any other name, a method's included, is reported as
  // no member.
  lua_rawget(L, lua_upvalueindex(1));
  if (lua_isnil(L, -1)) {
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(2));
    const bool known = !lua_isnil(L, -1);
    lua_pushstring(L, format(known ? msg::kReadOnly : msg::kNoMember,
                             {lua_tostring(L, lua_upvalueindex(3)), describeValue(L, 2)})
                          .c_str());
    return lua_error(L);
  }
  // The setter is above these on the stack order, so it is called as setter(object, value).
  lua_pushvalue(L, 1);
  lua_pushvalue(L, 3);
  lua_call(L, 2, 0);
  return 0;
}

// __index of class tables: upvalues (static getters, class name).
int classIndex(lua_State* L) {
  // Lua comes here just for keys absent from the class table, so static functions, stored there as
  // plain fields, skip this step. An unknown name raises an error instead of reading as nil.
  lua_pushvalue(L, 2);
  lua_rawget(L, lua_upvalueindex(1));
  if (lua_isnil(L, -1)) {
    lua_pushstring(L, format(msg::kNoMember, {lua_tostring(L, lua_upvalueindex(2)), describeValue(L, 2)}).c_str());
    return lua_error(L);
  }
  lua_call(L, 0, 1);
  return 1;
}

// __newindex of class tables: upvalues (static setters, static getters,
// class name). Scripts may add their own fields to a class table.
int classNewIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  lua_rawget(L, lua_upvalueindex(1));
  if (lua_isnil(L, -1)) {
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(2));
    // A static getter without a setter marks a read-only property; storing a raw field here would
    // hide that getter from later reads.
    if (!lua_isnil(L, -1)) {
      lua_pushstring(L, format(msg::kReadOnly, {lua_tostring(L, lua_upvalueindex(3)), describeValue(L, 2)}).c_str());
      return lua_error(L);
    }
    // Drops the two nil lookup results so that key and value are on top for the raw store. The raw
    // store also keeps this metamethod from calling itself.
    lua_settop(L, 3);
    lua_rawset(L, 1);
    return 0;
  }
  lua_pushvalue(L, 3);
  lua_call(L, 1, 0);
  return 0;
}

// Pushes the table that maps an object's address to its box, creating it on first use in this Lua
// state.
void pushObjectCache(lua_State* L) {
  lua_pushlightuserdata(L, const_cast<char*>(&kObjectCache));
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (lua_istable(L, -1)) return;
  lua_pop(L, 1);
  lua_newtable(L);
  lua_newtable(L);
  // Weak values let a box be collected once scripts drop it; a strong cache would keep every box,
  // and the owner it holds, for the life of the state.
  lua_pushliteral(L, "v");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  lua_pushlightuserdata(L, const_cast<char*>(&kObjectCache));
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

}  // namespace

// -- Messages -----------------------------------------------------------------------

std::string demangle(const std::type_info& type) {
  int status = 0;
  // The demangler allocates the result with malloc, hence the free below, which accepts null. On
  // failure the raw type name is returned.
  char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string out = status == 0 && name ? name : type.name();
  std::free(name);
  return out;
}

std::string typeNameAt(lua_State* L, int idx) {
  if (ObjectBox* box = toBox(L, idx)) {
    lua_getmetatable(L, idx);
    lua_getfield(L, -1, "__name");
    std::string name = lua_isstring(L, -1) ? lua_tostring(L, -1) : "userdata";
    lua_pop(L, 2);
    return box->isAlive() ? name : "destroyed " + name;
  }
  // The userdata test keeps a plain number from being named "int64", since numbers are accepted
  // where a 64-bit value is expected.
  if (isInt64(L, idx) && lua_type(L, idx) == LUA_TUSERDATA) return "int64";
  // Class tables get their short name here. Strings have a metatable as well but normally no
  // __name in it, so they fall through to the basic type name.
  if (lua_getmetatable(L, idx)) {
    lua_getfield(L, -1, "__name");
    std::string name = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
    lua_pop(L, 2);
    if (!name.empty()) return name;
  }
  return luaL_typename(L, idx);
}

void throwTypeError(lua_State* L, int idx, const std::string& expected) {
  throw ArgumentError(idx, format(msg::kExpected, {expected, typeNameAt(L, idx)}));
}

// Must be called from within a catch block, because the bare throw needs a current exception. It
// leaves exactly one string on the stack.
void pushCurrentError(lua_State* L, const char* name) {
  const char* op = name ? name : "?";
  try {
    throw;
  } catch (const ArgumentError& e) {
    // Level 1 is the function that called the bound operation, so the message starts with the
    // script's own position. ArgumentError has to be caught ahead of std::exception, its base, or
    // the argument index would be lost.
    luaL_where(L, 1);
    lua_pushstring(L, format(msg::kBadArgument, {std::to_string(e.index), op, e.what()}).c_str());
    lua_concat(L, 2);
  } catch (const ScriptError& e) {
    // A ScriptError's message is passed on as it is, with no position or operation name added.
    lua_pushstring(L, e.message().c_str());
  } catch (const CallError& e) {
    luaL_where(L, 1);
    lua_pushstring(L, e.what());
    lua_concat(L, 2);
  } catch (const std::exception& e) {
    luaL_where(L, 1);
    lua_pushstring(L, format(msg::kOperationFailed, {op, e.what()}).c_str());
    lua_concat(L, 2);
  } catch (...) {
    luaL_where(L, 1);
    lua_pushstring(L, format(msg::kOperationFailed, {op, "unknown C++ exception"}).c_str());
    lua_concat(L, 2);
  }
}

// -- Functions ----------------------------------------------------------------------

void pushInvoker(lua_State* L, const std::string& name, std::unique_ptr<Invoker> invoker) {
  StackGuard guard(L, 1);
  // The name and the userdata become upvalues 1 and 2, the order invokeThunk reads them in.
  lua_pushlstring(L, name.data(), name.size());
  void* memory = lua_newuserdata(L, sizeof(InvokerBox));
  // The box is constructed before the metatable is attached, so that __gc cannot run on raw
  // memory.
  new (memory) InvokerBox{std::move(invoker)};
  lua_pushlightuserdata(L, const_cast<char*>(&kInvokerMeta));
  lua_rawget(L, LUA_REGISTRYINDEX);
  // One metatable serves all invokers of a Lua state and is made by the first push.
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushcfunction(L, invokerGc);
    lua_setfield(L, -2, "__gc");
    lua_pushlightuserdata(L, const_cast<char*>(&kInvokerMeta));
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
  }
  lua_setmetatable(L, -2);
  lua_pushcclosure(L, invokeThunk, 2);
}

void pushOverloads(lua_State* L, const std::string& name, std::vector<std::unique_ptr<Invoker>> forms) {
  // A single form runs without matching, so a wrong argument is reported by its index, extra
  // arguments are ignored and a missing optional one reads as none. With several forms the
  // argument count must equal the form's parameter count exactly.
  if (forms.size() == 1) {
    pushInvoker(L, name, std::move(forms.front()));
  } else {
    pushInvoker(L, name, std::make_unique<OverloadInvoker>(name, std::move(forms)));
  }
}

// -- Objects ------------------------------------------------------------------------

const char kObjectBoxMarker = 0;

// Every bound argument passes here, so it reads the box's own marker rather
// than looking the metatable up: a userdata of exactly a box's size whose
// marker field holds this library's address is a box (only pushBox makes
// userdata of that size holding it).
// Only userdata get as far as lua_objlen (which would turn a number into a
// string in place); a light userdata has length 0.
ObjectBox* toBox(lua_State* L, int idx) {
  void* data = lua_touserdata(L, idx);
  if (!data || lua_objlen(L, idx) != sizeof(ObjectBox)) return nullptr;
  auto* box = static_cast<ObjectBox*>(data);
  return box->marker == &kObjectBoxMarker ? box : nullptr;
}

// Takes the box by value: on a cache hit the new one is discarded, with its references, and the
// script gets the userdata it already knows.
void pushBox(lua_State* L, ObjectBox box) {
  StackGuard guard(L, 1);
  pushObjectCache(L);
  lua_pushlightuserdata(L, box.object);
  lua_rawget(L, -2);
  // An address alone does not identify an object. The tag tells apart objects of different classes
  // at one address, such as an object and its first member, and the liveness test rejects the box
  // of a destroyed object whose memory now holds a new one.
  if (ObjectBox* cached = toBox(L, -1); cached && cached->tag == box.tag && cached->isAlive()) {
    lua_remove(L, -2);
    return;
  }
  lua_pop(L, 1);
  // The instance metatable sits in the registry under the class tag, where the ClassTable
  // constructor put it; finding none means the class was not bound in this state.
  lua_pushlightuserdata(L, const_cast<void*>(box.tag));
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 2);
    throw std::logic_error("a value of an unbound class cannot reach scripts");
  }
  void* object = box.object;
  void* memory = lua_newuserdata(L, sizeof(ObjectBox));
  // Constructed before the metatable goes on, for the same reason as in pushInvoker: its __gc runs
  // the destructor.
  new (memory) ObjectBox(std::move(box));
  lua_insert(L, -2);
  lua_setmetatable(L, -2);
  lua_pushlightuserdata(L, object);
  lua_pushvalue(L, -2);
  // The stack is cache, userdata, address, userdata, so -4 is the cache. Storing replaces a stale
  // entry for the same address.
  lua_rawset(L, -4);
  lua_remove(L, -2);
}

void pushTransform(lua_State* L, engine::Transform* transform) {
  if (!transform) {
    lua_pushnil(L);
    return;
  }
  // The transform has no token of its own here, so its box watches the game object's lifetime. The
  // owner stays empty: a script holding the box does not keep the object alive.
  pushBox(L, ObjectBox{&ClassTag<engine::Transform>::id, transform, {}, transform->gameObject().lifetime(),
                       &gameObjectAlive});
}

void pushGameObject(lua_State* L, engine::GameObject* object) {
  if (!object) {
    lua_pushnil(L);
    return;
  }
  pushBox(L, ObjectBox{&ClassTag<engine::GameObject>::id, object, {}, object->lifetime(), &gameObjectAlive});
}

namespace {
const TypeInfo* typeInMetatable(lua_State* L, int idx) {
  if (!lua_getmetatable(L, idx)) return nullptr;
  lua_getfield(L, -1, kTypeKey);
  // A metatable without the type field gives nil, which lua_touserdata turns into a null pointer.
  const auto* type = static_cast<const TypeInfo*>(lua_touserdata(L, -1));
  lua_pop(L, 2);
  return type;
}
}  // namespace

const TypeInfo* typeOfClassTable(lua_State* L, int idx) {
  return lua_istable(L, idx) ? typeInMetatable(L, idx) : nullptr;
}

const TypeInfo* typeOfObject(lua_State* L, int idx) { return toBox(L, idx) ? typeInMetatable(L, idx) : nullptr; }

// -- Engine classes --------------------------------------------------------------------

namespace {

// Filled while classes are bound (main thread, at start-up), read when
// objects are pushed; never destroyed, so pushes during exit still find it.
struct EngineClasses {
  // Two keys for two questions: the tag serves when a box is at hand, the C++ type when there is
  // just an engine object.
  std::unordered_map<const void*, EngineClass> byTag;
  std::unordered_map<std::type_index, EngineClass> byType;
};

EngineClasses& engineClasses() {
  static auto* classes = new EngineClasses();
  return *classes;
}

}  // namespace

void registerEngineClass(const void* tag, const std::type_info& type, EngineClass ops) {
  // Binding a class again overwrites its earlier entries.
  engineClasses().byTag[tag] = ops;
  engineClasses().byType[std::type_index(type)] = ops;
}

const EngineClass* engineClassOfTag(const void* tag) {
  const auto& byTag = engineClasses().byTag;
  const auto it = byTag.find(tag);
  return it == byTag.end() ? nullptr : &it->second;
}

const EngineClass* engineClassOf(const engine::EngineObject& object) {
  const auto& byType = engineClasses().byType;
  // Looks up the object's dynamic type exactly. A subclass that is not bound finds nothing, even
  // when its base is bound.
  const auto it = byType.find(std::type_index(typeid(object)));
  return it == byType.end() ? nullptr : &it->second;
}

std::shared_ptr<engine::Component> BaseComponentOps::get(const engine::GameObject& object) {
  for (const auto& c : object.components())
    if (!c->destroyed()) return c;
  return nullptr;
}

// The component must not be null, as it is dereferenced to find its class. When that class is
// unbound, the object is pushed under the tag of engine::Component, which then has to be bound
// itself.
void BaseComponentOps::push(lua_State* L, const std::shared_ptr<engine::Component>& component) {
  if (const EngineClass* own = engineClassOf(*component)) {
    own->push(L, component);
  } else {
    pushObject(L, component);
  }
}

// -- Values ---------------------------------------------------------------------------

engine::GameObject* Value<engine::GameObject*>::check(lua_State* L, int idx) {
  // An absent argument is not nil to lua_isnil, so it goes on to the check below and throws a type
  // error.
  if (lua_isnil(L, idx)) return nullptr;
  return &ObjectRef<engine::GameObject>::check(L, idx);
}

engine::Transform* Value<engine::Transform*>::check(lua_State* L, int idx) {
  if (lua_isnil(L, idx)) return nullptr;
  return &ObjectRef<engine::Transform>::check(L, idx);
}

ByteArray Value<ByteArray>::check(lua_State* L, int idx) {
  if (lua_isnil(L, idx)) return nullptr;
  // Tests the exact type because lua_isstring would accept numbers too. The length is taken from
  // Lua, so zero bytes inside the string are kept.
  if (lua_type(L, idx) == LUA_TSTRING) {
    size_t length = 0;
    const auto* s = reinterpret_cast<const uint8_t*>(lua_tolstring(L, idx, &length));
    return makeByteArray(Bytes(s, s + length));
  }
  ObjectBox* box = toBox(L, idx);
  if (!box || box->tag != &ClassTag<Bytes>::id) throwTypeError(L, idx, expected());
  // The result shares the script's own array, so changes made in C++ are visible to the script.
  // The tag test above is what makes this cast from void valid.
  return std::static_pointer_cast<Bytes>(box->owner);
}

StringArray Value<StringArray>::check(lua_State* L, int idx) {
  if (lua_isnil(L, idx)) return nullptr;
  // A Lua list is copied, so unlike with a native array, later changes in C++ do not reach the
  // script's table.
  if (lua_istable(L, idx)) return makeStringArray(Value<std::vector<std::string>>::check(L, idx));
  ObjectBox* box = toBox(L, idx);
  if (!box || box->tag != &ClassTag<Strings>::id) throwTypeError(L, idx, expected());
  return std::static_pointer_cast<Strings>(box->owner);
}

std::vector<std::string> Value<std::vector<std::string>>::check(lua_State* L, int idx) {
  if (!lua_istable(L, idx)) throwTypeError(L, idx, expected());
  std::vector<std::string> out;
  const size_t n = lua_objlen(L, idx);
  out.reserve(n);
  for (size_t i = 1; i <= n; ++i) {
    lua_rawgeti(L, idx, static_cast<int>(i));
    // Numbers are refused, not converted: {"a", 2} throws at its second element. The element is
    // popped before the throw to leave the stack as it was.
    if (lua_type(L, -1) != LUA_TSTRING) {
      lua_pop(L, 1);
      throw ArgumentError(idx, format(msg::kExpected, {expected(), "a table holding other values"}));
    }
    size_t length = 0;
    const char* s = lua_tolstring(L, -1, &length);
    out.emplace_back(s, length);
    lua_pop(L, 1);
  }
  return out;
}

void Value<std::vector<std::string>>::push(lua_State* L, const std::vector<std::string>& value) {
  lua_createtable(L, static_cast<int>(value.size()), 0);
  for (size_t i = 0; i < value.size(); ++i) {
    lua_pushlstring(L, value[i].data(), value[i].size());
    // Lua lists count from 1, so value[0] is stored at index 1.
    lua_rawseti(L, -2, static_cast<int>(i + 1));
  }
}

// -- Class tables ---------------------------------------------------------------------

void pushNamespace(lua_State* L, const std::string& path) {
  // Starts at the globals table, and each round replaces the table on top with its child, so one
  // table is left at the end. An empty path leaves the globals table itself.
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  size_t start = 0;
  while (start < path.size()) {
    size_t dot = path.find('.', start);
    if (dot == std::string::npos) dot = path.size();
    const std::string part = path.substr(start, dot - start);
    lua_pushlstring(L, part.data(), part.size());
    // Raw access matters when a part of the path is a class table: its __index would raise an
    // error for a name not there yet.
    lua_rawget(L, -2);
    // A value that is not a table is replaced by a new one under the same name.
    if (!lua_istable(L, -1)) {
      lua_pop(L, 1);
      lua_newtable(L);
      lua_pushlstring(L, part.data(), part.size());
      lua_pushvalue(L, -2);
      lua_rawset(L, -4);
    }
    lua_remove(L, -2);
    // For "SevenZip.Compression.LZMA", 25 characters long, start goes 0, 9, 21 and then 26, which
    // ends the loop.
    start = dot + 1;
  }
}

// Leaves seven tables on the Lua stack at fixed indices for the add methods to fill. Code that
// runs while the builder lives must keep the stack balanced above them, and the destructor removes
// them.
ClassTable::ClassTable(lua_State* L, const void* tag, const std::string& path, const TypeInfo* type)
    : L_(L), base_(lua_gettop(L)) {
  const size_t dot = path.rfind('.');
  shortName_ = dot == std::string::npos ? path : path.substr(dot + 1);
  pushNamespace(L, path);
  classTable_ = lua_gettop(L);
  lua_newtable(L);
  staticGet_ = lua_gettop(L);
  lua_newtable(L);
  staticSet_ = lua_gettop(L);
  lua_newtable(L);
  methods_ = lua_gettop(L);
  lua_newtable(L);
  getters_ = lua_gettop(L);
  lua_newtable(L);
  setters_ = lua_gettop(L);
  lua_newtable(L);
  members_ = lua_gettop(L);

  // Class table: static properties through its metatable.
  lua_newtable(L);
  // The push order here fixes the upvalue numbers that classIndex and classNewIndex read, so both
  // sides have to change together.
  lua_pushvalue(L, staticGet_);
  lua_pushlstring(L, shortName_.data(), shortName_.size());
  lua_pushcclosure(L, classIndex, 2);
  lua_setfield(L, -2, "__index");
  lua_pushvalue(L, staticSet_);
  lua_pushvalue(L, staticGet_);
  lua_pushlstring(L, shortName_.data(), shortName_.size());
  lua_pushcclosure(L, classNewIndex, 3);
  lua_setfield(L, -2, "__newindex");
  lua_pushlstring(L, shortName_.data(), shortName_.size());
  lua_setfield(L, -2, "__name");
  lua_pushlstring(L, shortName_.data(), shortName_.size());
  lua_pushcclosure(L, [](lua_State* L) -> int {
    lua_pushvalue(L, lua_upvalueindex(1));
    return 1;
  }, 1);
  lua_setfield(L, -2, "__tostring");
  // Stored as a bare pointer, so the TypeInfo has to outlive the Lua state's use of it;
  // ClassBuilder passes a static one.
  lua_pushlightuserdata(L, const_cast<TypeInfo*>(type));
  lua_setfield(L, -2, kTypeKey);
  lua_pushvalue(L, members_);
  lua_setfield(L, -2, kMembersKey);
  lua_setmetatable(L, classTable_);

  // Instance metatable, found by tag.
  lua_newtable(L);
  const int meta = lua_gettop(L);
  lua_pushlstring(L, shortName_.data(), shortName_.size());
  lua_setfield(L, meta, "__name");
  pushInstanceIndex(L, methods_, getters_, shortName_);
  lua_setfield(L, meta, "__index");
  lua_pushvalue(L, setters_);
  lua_pushvalue(L, getters_);
  lua_pushlstring(L, shortName_.data(), shortName_.size());
  lua_pushcclosure(L, instanceNewIndex, 3);
  lua_setfield(L, meta, "__newindex");
  lua_pushcfunction(L, boxGc);
  lua_setfield(L, meta, "__gc");
  lua_pushcfunction(L, boxEq);
  lua_setfield(L, meta, "__eq");
  lua_pushvalue(L, meta);
  lua_pushcclosure(L, boxToString, 1);
  lua_setfield(L, meta, "__tostring");
  lua_pushlightuserdata(L, const_cast<TypeInfo*>(type));
  lua_setfield(L, meta, kTypeKey);
  // Equals lives among the methods, so a class that binds its own Equals later replaces it. It is
  // a plain C function with no Invoker to give a signature, hence the one written out below.
  lua_pushcfunction(L, boxEquals);
  lua_setfield(L, methods_, "Equals");
  describe("Equals", MemberKind::Method, "(object, object) -> boolean", true);
  // This registry entry is what pushBox looks up; from here on, objects of the class can be
  // pushed.
  lua_pushlightuserdata(L, const_cast<void*>(tag));
  lua_pushvalue(L, meta);
  lua_rawset(L, LUA_REGISTRYINDEX);
  lua_pop(L, 1);
}

// Only the stack slots go. The tables live on through the global path, the registry and the
// closures that hold them.
ClassTable::~ClassTable() { lua_settop(L_, base_); }

const char* memberKindName(MemberKind kind) {
  switch (kind) {
    case MemberKind::Constructor: return "constructor";
    case MemberKind::Static: return "static";
    case MemberKind::StaticProperty: return "static property";
    case MemberKind::StaticField: return "static field";
    case MemberKind::Method: return "method";
    case MemberKind::Property: return "property";
    case MemberKind::Field: return "field";
  }
  return "?";
}

// Describing a name twice keeps the later entry, matching the lookup tables, where the later
// binding also wins.
void ClassTable::describe(const std::string& name, MemberKind kind, const std::string& signature, bool readOnly) {
  lua_pushlstring(L_, name.data(), name.size());
  lua_createtable(L_, 0, 3);
  lua_pushstring(L_, memberKindName(kind));
  lua_setfield(L_, -2, "kind");
  lua_pushlstring(L_, signature.data(), signature.size());
  lua_setfield(L_, -2, "signature");
  lua_pushboolean(L_, readOnly);
  lua_setfield(L_, -2, "readOnly");
  lua_rawset(L_, members_);
}

void ClassTable::addStatic(const std::string& name, std::vector<std::unique_ptr<Invoker>> forms) {
  std::string signature;
  // The signatures are collected before the forms are moved away below. Two forms read like
  // "(number) | (number, string)".
  for (const auto& form : forms) signature += (signature.empty() ? "" : " | ") + form->signature();
  describe(name, name == "New" ? MemberKind::Constructor : MemberKind::Static, signature, true);
  lua_pushlstring(L_, name.data(), name.size());
  pushOverloads(L_, name, std::move(forms));
  // A raw store, since the class table already has its __newindex and a normal assignment would go
  // through classNewIndex.
  lua_rawset(L_, classTable_);
}

void ClassTable::addStaticProperty(const std::string& name, std::unique_ptr<Invoker> getter,
                                   std::unique_ptr<Invoker> setter, MemberKind kind) {
  // The result type is read while the getter is still owned here; a null setter marks the property
  // read-only.
  describe(name, kind, getter->result(), !setter);
  lua_pushlstring(L_, name.data(), name.size());
  pushInvoker(L_, name, std::move(getter));
  lua_rawset(L_, staticGet_);
  if (setter) {
    lua_pushlstring(L_, name.data(), name.size());
    pushInvoker(L_, name, std::move(setter));
    lua_rawset(L_, staticSet_);
  }
}

void ClassTable::addMethod(const std::string& name, std::vector<std::unique_ptr<Invoker>> forms) {
  std::string signature;
  for (const auto& form : forms) signature += (signature.empty() ? "" : " | ") + form->signature();
  // The object is the first parameter of a method's form, so it shows up in the signature and
  // counts as argument 1 in error messages.
  describe(name, MemberKind::Method, signature, true);
  lua_pushlstring(L_, name.data(), name.size());
  pushOverloads(L_, name, std::move(forms));
  lua_rawset(L_, methods_);
}

void ClassTable::addProperty(const std::string& name, std::unique_ptr<Invoker> getter,
                             std::unique_ptr<Invoker> setter, MemberKind kind) {
  describe(name, kind, getter->result(), !setter);
  lua_pushlstring(L_, name.data(), name.size());
  pushInvoker(L_, name, std::move(getter));
  // The index function calls this getter with the object as its one argument, while a setter gets
  // the object and the new value.
  lua_rawset(L_, getters_);
  if (setter) {
    lua_pushlstring(L_, name.data(), name.size());
    pushInvoker(L_, name, std::move(setter));
    lua_rawset(L_, setters_);
  }
}

}  // namespace gh::lua
