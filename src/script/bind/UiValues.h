// Engine value types bound as classes (Color, Rect): copied on the way in
// and on the way out, for every binding file whose members pass them.
#pragma once

#include "platform/engine/Color.h"
#include "platform/engine/Ui.h"
#include "platform/lua/Bind.h"

namespace gh::lua {

template <class T>
struct CopiedValue {
  static bool is(lua_State* L, int idx) { return toObject<T>(L, idx) != nullptr; }
  static T check(lua_State* L, int idx) { return ObjectRef<T>::check(L, idx); }
  static void push(lua_State* L, const T& value) { pushObject(L, std::make_shared<T>(value)); }
  static std::string expected() { return className<T>(); }
};

template <>
struct Value<engine::Color> : CopiedValue<engine::Color> {};
template <>
struct Value<engine::Rect> : CopiedValue<engine::Rect> {};

}  // namespace gh::lua
