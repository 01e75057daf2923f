// A material: the shader it draws with and its named parameters. Float and
// colour parameters are kept by name; reading one that was never set gives
// the engine's zero value (0, or transparent black). `color` is the
// "_Color" parameter.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/engine/Color.h"
#include "platform/engine/ObjectRegistry.h"

namespace gh::engine {

// A shader by name ("UI/Default"); the stand-in renderer knows shaders only
// by their names.
struct Shader {
  std::string name;
  // One shader object per name, as the engine's shader lookup gives.
  static std::shared_ptr<Shader> Find(const std::string& name);
};

class Material final : public EngineObject {
 public:
  explicit Material(std::shared_ptr<Shader> shader);
  // A copy of another material's shader and parameters.
  explicit Material(const Material& source);

  // The material of UI graphics that have none of their own, shared by all.
  static const std::shared_ptr<Material>& uiDefault();

  std::string objectName() const override { return name; }
  std::string typeName() const override { return "Material"; }
  std::string name;

  const std::shared_ptr<Shader>& shader() const { return shader_; }
  void setShader(std::shared_ptr<Shader> shader);

  void SetFloat(const std::string& property, float value) { floats_[property] = value; }
  float GetFloat(const std::string& property) const;
  void SetColor(const std::string& property, Color value) { colors_[property] = value; }
  Color GetColor(const std::string& property) const;
  bool HasProperty(const std::string& property) const;
  Color color() const { return GetColor("_Color"); }
  void setColor(Color value) { SetColor("_Color", value); }

 private:
  std::shared_ptr<Shader> shader_;
  std::map<std::string, float> floats_;
  std::map<std::string, Color> colors_;
};

}  // namespace gh::engine
