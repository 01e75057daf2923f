// CommonInterface as scripts see it (static operations), with the Android
// class and object handles that GetAndroidJavaActivity takes and gives.
// setUV reads its table entry by entry while the call runs.
#include <stdexcept>
#include <string>

#include "components/CommonInterface.h"
#include "platform/engine/Camera.h"
#include "platform/lua/Bind.h"
#include "script/bind/bind_parts.h"

namespace gh::lua {

// The script table of setUV, read entry by entry while the call runs.
struct VectorTable {
  lua_State* L;
  // Stack position of the table, 2 for setUV, where the mesh is argument 1; entry also reports it
  // as the argument number in its error.
  int idx;
  // Uses i as the Lua key unshifted, so entry(1) reads t[1], and the raw read skips metamethods.
  // The stack is left as it was found whether this returns or throws.
  engine::Vector2 entry(int32_t i) const {
    lua_rawgeti(L, idx, i);
    if (!Value<engine::Vector2>::is(L, -1)) {
      // The type name must be taken before the pop, while the bad value is still on top.
      const std::string got = typeNameAt(L, -1);
      lua_pop(L, 1);
      throw ArgumentError(idx, "entry " + std::to_string(i) + " must be a Vector2, got " + got);
    }
    const engine::Vector2 v = Value<engine::Vector2>::check(L, -1);
    lua_pop(L, 1);
    return v;
  }
};

template <>
struct Value<VectorTable> {
  static bool is(lua_State* L, int idx) { return lua_istable(L, idx); }
  // Tests just the table itself; a bad entry raises its error later, from inside setUV. The result
  // is a bare stack position that goes stale when the call ends, so it must not be kept.
  static VectorTable check(lua_State* L, int idx) {
    if (!is(L, idx)) throwTypeError(L, idx, expected());
    return {L, idx};
  }
  static std::string expected() { return "table"; }
};

}  // namespace gh::lua

namespace gh::script {

void bindCommonInterface(lua_State* L) {
  namespace engine = gh::engine;
  using gh::lua::ClassBuilder;
  using android::JavaClass;
  using android::JavaObject;
  ClassBuilder<JavaClass>(L, "AndroidJavaClass")
      .staticFunction("New", [](std::string name) { return std::make_shared<JavaClass>(name); })
      .property("name", [](JavaClass& c) { return c.name(); });
  ClassBuilder<JavaObject>(L, "AndroidJavaObject").property("className", [](JavaObject& o) { return o.className(); });
  ClassBuilder<CommonInterface>(L, "CommonInterface")
      .constructor<>()
      .staticFunction("PointerClickHandler",
                      [](engine::GameObject* clickObj) { CommonInterface::PointerClickHandler(clickObj); })
      .staticFunction("GetAndroidJavaActivity",
                      [](JavaClass& javaClass, std::string activity) {
                        JavaObject object = CommonInterface::GetAndroidJavaActivity(javaClass, activity);
                        // A null Java object is returned as an empty pointer, not as a handle
                        // around nothing.
                        return object.isNull() ? nullptr : std::make_shared<JavaObject>(std::move(object));
                      })
      .staticFunction("cameraGray", [](engine::Camera& camera, bool state) { CommonInterface::cameraGray(camera, state); })
      .staticFunction("setTable",
                      [](ScriptTableRef table, ByteArray bytes, int32_t len) {
                        // The reference can be empty and the next line dereferences it, so nil has
                        // to be refused first.
                        if (!table) throw std::invalid_argument("CommonInterface.setTable: table is nil");
                        CommonInterface::setTable(*table, bytes, len);
                      })
      .staticFunction("setUV", [](engine::Mesh& mesh, gh::lua::VectorTable table) {
        CommonInterface::setUV(mesh, [&](int32_t i) { return table.entry(i); });
      });
}

}  // namespace gh::script
