// Scene objects: a named tree, each node carrying components.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Transform.h"
#include "platform/engine/Vectors.h"

namespace gh::engine {

class GameObject {
 public:
  GameObject(Engine& engine, std::string name, GameObject* parent);
  ~GameObject();
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  GameObject* parent() const { return parent_; }
  Engine& engine() const { return *engine_; }
  // "Canvas/Loading/Bg/Text": the names from the scene root down.
  std::string path() const;

  bool activeSelf() const { return active_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool active);

  Vector3 localPosition;
  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }
  // Moves the object under `parent` (nullptr: a scene root), last among its
  // children, and runs the enable or disable calls the move causes. The
  // caller rules out cycles (Transform::SetParent).
  void setParent(GameObject* parent);

  GameObject& addChild(std::string name);
  // A direct or deeper child by relative path ("Bg/Text"), or nullptr.
  GameObject* findChild(std::string_view relativePath) const;
  const std::vector<std::unique_ptr<GameObject>>& children() const { return children_; }

  // Adds a component: Awake runs now, OnEnable when the object is active.
  template <class T, class... A>
  std::shared_ptr<T> AddComponent(A&&... args) {
    auto component = std::make_shared<T>(std::forward<A>(args)...);
    component->messages_ = implementedMessages<T>();
    attach(component);
    return component;
  }

  template <class T>
  std::shared_ptr<T> GetComponent() const {
    for (const auto& c : components_)
      if (auto typed = std::dynamic_pointer_cast<T>(c); typed && !c->destroyed()) return typed;
    return nullptr;
  }

  const std::vector<std::shared_ptr<Component>>& components() const { return components_; }

  // Expires when the object is freed: what script handles of it watch.
  std::weak_ptr<void> lifetime() const { return lifetime_; }

 private:
  friend class Engine;
  friend class Component;
  void attach(const std::shared_ptr<Component>& component);
  void setActiveInternal(bool wasActive);
  // Brings activeInHierarchy_ of this object and below up to date.
  void refreshActiveInHierarchy();
  void removeComponent(const Component* component);

  Engine* engine_;
  std::string name_;
  GameObject* parent_;
  bool active_ = true;
  // active_ and that of every parent; kept, not walked: every frame pass
  // asks it of every component.
  bool activeInHierarchy_;
  std::vector<std::unique_ptr<GameObject>> children_;
  std::vector<std::shared_ptr<Component>> components_;
  std::shared_ptr<char> lifetime_ = std::make_shared<char>();
  Transform transform_{*this};
};

}  // namespace gh::engine
