/*
 * Keeps shaders in a table by name, and a material as a shader pointer plus separate maps for
 * floats and colours. Both constructors leave a material with a shader: one goes through
 * setShader, which refuses null, the other copies from an existing material. Readers look up
 * without inserting, so asking for a value never makes HasProperty true.
 */
#include "platform/engine/Material.h"

#include <stdexcept>

namespace gh::engine {

std::shared_ptr<Shader> Shader::Find(const std::string& name) {
  // Main thread only, like every engine lookup.
  static std::map<std::string, std::shared_ptr<Shader>> shaders;
  // A new name inserts a null pointer, which the next line fills; the static map then keeps the
  // shader alive.
  auto& shader = shaders[name];
  if (!shader) shader = std::make_shared<Shader>(Shader{name});
  return shader;
}

Material::Material(std::shared_ptr<Shader> shader) : EngineObject(ObjectKind::Material) { setShader(std::move(shader)); }

// The copy shares the shader object but has its own parameter maps.
Material::Material(const Material& source)
    : EngineObject(source), name(source.name), shader_(source.shader_), floats_(source.floats_), colors_(source.colors_) {}

const std::shared_ptr<Material>& Material::uiDefault() {
  static const std::shared_ptr<Material> material = [] {
    auto m = std::make_shared<Material>(Shader::Find("UI/Default"));
    m->name = "Default UI Material";
    m->setColor(Color{});
    return m;
  }();
  return material;
}

void Material::setShader(std::shared_ptr<Shader> shader) {
  if (!shader) throw std::invalid_argument("Material.shader: a material needs a shader");
  shader_ = std::move(shader);
}

float Material::GetFloat(const std::string& property) const {
  const auto it = floats_.find(property);
  return it == floats_.end() ? 0.0f : it->second;
}

Color Material::GetColor(const std::string& property) const {
  const auto it = colors_.find(property);
  return it == colors_.end() ? Color{0, 0, 0, 0} : it->second;
}

bool Material::HasProperty(const std::string& property) const {
  return floats_.count(property) != 0 || colors_.count(property) != 0;
}

}  // namespace gh::engine
