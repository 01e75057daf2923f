// Meshes, materials and shaders (bindRender, before the widgets that pass
// them), then canvas renderers, the camera's greyscale effect and the
// rendering helpers RawGraphic, BurnToFadeOut and Rotate
// (bindRenderingHelpers, after the widgets and textures).
//
// Vertex, texture-coordinate and index arrays are Lua lists from 1, copied
// each way as the engine copies its arrays.
#include <stdexcept>
#include <string>
#include <vector>

#include "components/BurnToFadeOut.h"
#include "components/RawGraphic.h"
#include "components/Rotate.h"
#include "platform/engine/CanvasRenderer.h"
#include "platform/engine/GrayscaleEffect.h"
#include "platform/engine/Material.h"
#include "platform/engine/Mesh.h"
#include "platform/lua/Bind.h"
#include "script/bind/UiValues.h"
#include "script/bind/bind_parts.h"

namespace gh::lua {

// Common conversion between a Lua list and a std::vector<T>, built on Value<T> for the single
// entries. The Value specialisations below inherit it, so another element type needs only one more
// such line.
template <class T>
struct ListValue {
  // The second test keeps a table that is itself a single T from being taken for a list of them.
  // Entries are not looked at here, so a table with wrong entries passes and fails in check.
  static bool is(lua_State* L, int idx) { return lua_istable(L, idx) && !Value<T>::is(L, idx); }
  static std::vector<T> check(lua_State* L, int idx) {
    if (!is(L, idx)) throwTypeError(L, idx, expected());
    // Pushing entries moves the top of the stack, so a relative index would soon point elsewhere.
    // With three values on the stack, -1 becomes 3 + (-1) + 1 = 3. `idx` must be a real stack
    // position, not a pseudo-index.
    const int abs = idx > 0 ? idx : lua_gettop(L) + idx + 1;
    // The raw length, without metamethods. An empty table gives 0 and so an empty vector. If a
    // list has holes, Lua may report any border as its length; a nil inside that range is caught
    // by the entry test.
    const size_t n = lua_objlen(L, abs);
    std::vector<T> out;
    out.reserve(n);
    for (size_t i = 1; i <= n; ++i) {
      lua_rawgeti(L, abs, static_cast<int>(i));
      if (!Value<T>::is(L, -1)) {
        // The type name is read while the entry is still on the stack, and the entry is popped
        // before the throw so that the stack is left as it was found. For {0, 1, {}} read as
        // integers, the message names entry 3.
        const std::string got = typeNameAt(L, -1);
        lua_pop(L, 1);
        throw ArgumentError(idx, "entry " + std::to_string(i) + " must be a " + Value<T>::expected() + ", got " + got);
      }
      out.push_back(Value<T>::check(L, -1));
      lua_pop(L, 1);
    }
    return out;
  }
  // Leaves one new table on top of the stack, presized so that filling it needs no rehash.
  static void push(lua_State* L, const std::vector<T>& value) {
    lua_createtable(L, static_cast<int>(value.size()), 0);
    for (size_t i = 0; i < value.size(); ++i) {
      Value<T>::push(L, value[i]);
      // The entry is on top, so the table sits at -2; rawseti pops the entry and brings the table
      // back to the top. Element 0 of the vector becomes entry 1 of the list.
      lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
  }
  static std::string expected() { return "table of " + Value<T>::expected(); }
};

// These specialisations must stand before the first use of the vector types in a binding, as in
// bindMesh; specialising a template after it has been implicitly instantiated is ill-formed.
template <>
struct Value<std::vector<engine::Vector3>> : ListValue<engine::Vector3> {};
template <>
struct Value<std::vector<engine::Vector2>> : ListValue<engine::Vector2> {};
template <>
struct Value<std::vector<int32_t>> : ListValue<int32_t> {};

}  // namespace gh::lua

namespace gh::script {
namespace {

namespace engine = gh::engine;
using gh::lua::ClassBuilder;
using engine::Mesh;
using engine::Vector2;
using engine::Vector3;

// Reading `vertices`, `uv` or `triangles` builds a new table each time. Changing an entry of that
// table leaves the mesh alone; a script has to assign the whole list back, which goes through the
// setter. It pays to read the list once before a loop. vertexCount is derived from the vertices
// and has no setter.
void bindMesh(lua_State* L) {
  ClassBuilder<Mesh>(L, "Mesh")
      .staticFunction("New", [] { return std::make_shared<Mesh>(); })
      .field("name", &Mesh::name)
      .property(
          "vertices", [](Mesh& m) { return m.vertices(); },
          [](Mesh& m, std::vector<Vector3> v) { m.setVertices(std::move(v)); })
      .property(
          "uv", [](Mesh& m) { return m.uv(); }, [](Mesh& m, std::vector<Vector2> v) { m.setUv(std::move(v)); })
      .property(
          "triangles", [](Mesh& m) { return m.triangles(); },
          [](Mesh& m, std::vector<int32_t> t) { m.setTriangles(std::move(t)); })
      .property("vertexCount", [](Mesh& m) { return static_cast<int32_t>(m.vertices().size()); })
      .method("Clear", &Mesh::Clear);
}

void bindMaterial(lua_State* L) {
  using engine::Material;
  using engine::Shader;
  // Scripts get a shader by name through Find, as no `New` is bound, and can read its name but not
  // change it.
  ClassBuilder<Shader>(L, "Shader")
      .staticFunction("Find", [](std::string name) { return Shader::Find(name); })
      .property("name", [](Shader& s) { return s.name; });
  // New has two forms: one takes a shader, the other a Material and runs its copy constructor to
  // make a separate object. Named properties go through SetFloat, SetColor and their getters, and
  // HasProperty lets a script ask first.
  ClassBuilder<Material>(L, "Material")
      .staticFunction(
          "New", [](std::shared_ptr<Shader> shader) { return std::make_shared<Material>(std::move(shader)); },
          [](Material& source) { return std::make_shared<Material>(source); })
      .field("name", &Material::name)
      .property(
          "shader", [](Material& m) { return m.shader(); },
          [](Material& m, std::shared_ptr<Shader> s) { m.setShader(std::move(s)); })
      .property(
          "color", [](Material& m) { return m.color(); }, [](Material& m, engine::Color c) { m.setColor(c); })
      .method("SetFloat", [](Material& m, std::string name, float value) { m.SetFloat(name, value); })
      .method("GetFloat", [](Material& m, std::string name) { return m.GetFloat(name); })
      .method("SetColor", [](Material& m, std::string name, engine::Color value) { m.SetColor(name, value); })
      .method("GetColor", [](Material& m, std::string name) { return m.GetColor(name); })
      .method("HasProperty", [](Material& m, std::string name) { return m.HasProperty(name); });
}

void bindRenderComponents(lua_State* L) {
  using engine::CanvasRenderer;
  // SetMesh takes the mesh by reference and so needs an actual Mesh, while SetTexture receives a
  // shared_ptr and passes on its share of the ownership.
  ClassBuilder<CanvasRenderer>(L, "CanvasRenderer")
      .method("Clear", &CanvasRenderer::Clear)
      .method("SetMesh", [](CanvasRenderer& r, Mesh& mesh) { r.SetMesh(mesh); })
      .method("SetTexture", [](CanvasRenderer& r, std::shared_ptr<engine::Texture2D> t) { r.SetTexture(std::move(t)); })
      .field("cull", &CanvasRenderer::cull);
  ClassBuilder<engine::GrayscaleEffect>(L, "GrayscaleEffect").field("rampOffset", &engine::GrayscaleEffect::rampOffset);
}

}  // namespace

void bindRender(lua_State* L) {
  bindMesh(L);
  bindMaterial(L);
}

// Kept apart from bindRender because these classes pass textures, which are bound with the
// widgets, whereas the widgets in turn need the meshes and materials from bindRender.
void bindRenderingHelpers(lua_State* L) {
  bindRenderComponents(L);
  // `texture` is the assignable member; mainTexture asks the graphic for its texture through a
  // call and is read-only.
  ClassBuilder<RawGraphic>(L, "RawGraphic")
      .method("Rebuild", &RawGraphic::Rebuild)
      .method("UpdateMesh", &RawGraphic::UpdateMesh)
      .field("mesh", &RawGraphic::mesh)
      .field("texture", &RawGraphic::texture)
      .field("vertices", &RawGraphic::vertices)
      .field("uv", &RawGraphic::uv)
      .property("mainTexture", [](RawGraphic& g) { return g.mainTexture(); })
      .field("raycastTarget", &RawGraphic::raycastTarget);
  ClassBuilder<BurnToFadeOut>(L, "BurnToFadeOut")
      .field("material", &BurnToFadeOut::material)
      .field("alphaCutoff", &BurnToFadeOut::alphaCutoff);
  // Only a getter is given, so scripts can follow the angle but not set it.
  ClassBuilder<Rotate>(L, "Rotate").property("angle", [](Rotate& r) { return r.angle; });
}

}  // namespace gh::script
