// LuaBehaviour and LuaBehaviour.ValueData as scripts see them: the eight
// callback fields, `values` as a Lua list of ValueData (copied each way, the
// records themselves shared), `luaPath`, `component`, and
// LuaBehaviour.Create(gameObject, luaPath, values), which adds the component
// with its set-up in place before "bind" runs, as a scene would.
#include "components/LuaBehaviour.h"
#include "platform/lua/Bind.h"
#include "platform/lua/Delegates.h"
#include "script/bind/bind_parts.h"

namespace gh::lua {

using ValueData = gh::LuaBehaviour::ValueData;
using ObjectValue = gh::LuaBehaviour::ObjectValue;

// nil, a scene object or any bound engine object.
template <>
struct Value<ObjectValue> {
  static bool is(lua_State* L, int idx) {
    if (lua_isnil(L, idx)) return true;
    const ObjectBox* box = toBox(L, idx);
    return box && (box->tag == &ClassTag<engine::GameObject>::id || engineClassOfTag(box->tag));
  }
  static ObjectValue check(lua_State* L, int idx) {
    if (!is(L, idx)) throwTypeError(L, idx, expected());
    ObjectValue out;
    if (lua_isnil(L, idx)) return out;
    ObjectBox* box = toBox(L, idx);
    if (!box->isAlive()) throw ArgumentError(idx, format(msg::kDestroyed, {typeNameAt(L, idx)}));
    if (box->tag == &ClassTag<engine::GameObject>::id) {
      out.gameObject = static_cast<engine::GameObject*>(box->object);
      out.lifetime = out.gameObject->lifetime();
      return out;
    }
    engine::EngineObject* object = engineClassOfTag(box->tag)->cast(box->object);
    const std::shared_ptr<void> keeper = box->owner ? box->owner : box->watch.lock();
    out.asset = std::shared_ptr<engine::EngineObject>(keeper, object);
    return out;
  }
  static void push(lua_State* L, const ObjectValue& value) {
    if (engine::GameObject* object = value.liveGameObject()) {
      pushGameObject(L, object);
    } else if (const EngineClass* type = value.asset ? engineClassOf(*value.asset) : nullptr) {
      type->push(L, value.asset);
    } else {
      lua_pushnil(L);
    }
  }
  static std::string expected() { return "Object"; }
};

// A Lua list of ValueData records (nil is an empty list).
template <>
struct Value<gh::LuaBehaviour::Values> {
  static bool is(lua_State* L, int idx) { return lua_isnil(L, idx) || lua_istable(L, idx); }
  static gh::LuaBehaviour::Values check(lua_State* L, int idx) {
    if (!is(L, idx)) throwTypeError(L, idx, expected());
    gh::LuaBehaviour::Values out;
    if (lua_isnil(L, idx)) return out;
    const int abs = idx > 0 ? idx : lua_gettop(L) + idx + 1;
    const size_t n = lua_objlen(L, abs);
    for (size_t i = 1; i <= n; ++i) {
      lua_rawgeti(L, abs, static_cast<int>(i));
      if (!toObject<ValueData>(L, -1)) {
        const std::string got = typeNameAt(L, -1);
        lua_pop(L, 1);
        throw ArgumentError(idx, "entry " + std::to_string(i) + " must be a LuaBehaviour.ValueData, got " + got);
      }
      out.push_back(Value<std::shared_ptr<ValueData>>::check(L, -1));
      lua_pop(L, 1);
    }
    return out;
  }
  static void push(lua_State* L, const gh::LuaBehaviour::Values& values) {
    lua_createtable(L, static_cast<int>(values.size()), 0);
    for (size_t i = 0; i < values.size(); ++i) {
      pushObject(L, values[i]);
      lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
  }
  static std::string expected() { return "table of LuaBehaviour.ValueData"; }
};

}  // namespace gh::lua

namespace gh::script {

void bindBehaviour(lua_State* L) {
  using gh::lua::ClassBuilder;
  using ValueData = LuaBehaviour::ValueData;
  ClassBuilder<ValueData>(L, "LuaBehaviour.ValueData")
      .constructor<>()
      .field("key", &ValueData::key)
      .field("value", &ValueData::value)
      .field("strValue", &ValueData::strValue)
      .field("objValue", &ValueData::objValue)
      .field("boolValue", &ValueData::boolValue)
      .field("type", &ValueData::type);
  ClassBuilder<LuaBehaviour>(L, "LuaBehaviour")
      .staticFunction("Create",
                      [](engine::GameObject& object, std::string luaPath, LuaBehaviour::Values values) {
                        return object.AddComponent<LuaBehaviour>(std::move(luaPath), std::move(values));
                      })
      .field("onStart", &LuaBehaviour::onStart)
      .field("onEnable", &LuaBehaviour::onEnable)
      .field("onDisable", &LuaBehaviour::onDisable)
      .field(
          "onUpdate", [](LuaBehaviour& b) { return b.onUpdate(); },
          [](LuaBehaviour& b, LuaBehaviour::TableCallback c) { b.setOnUpdate(std::move(c)); })
      .field(
          "onLateUpdate", [](LuaBehaviour& b) { return b.onLateUpdate(); },
          [](LuaBehaviour& b, LuaBehaviour::TableCallback c) { b.setOnLateUpdate(std::move(c)); })
      .field(
          "onFixedUpdate", [](LuaBehaviour& b) { return b.onFixedUpdate(); },
          [](LuaBehaviour& b, LuaBehaviour::TableCallback c) { b.setOnFixedUpdate(std::move(c)); })
      .field("onDestroy", &LuaBehaviour::onDestroy)
      .field("onValueChanged", &LuaBehaviour::onValueChanged)
      .field("values", &LuaBehaviour::values)
      .field("luaPath", &LuaBehaviour::luaPath)
      .field("component", &LuaBehaviour::component);
}

}  // namespace gh::script
