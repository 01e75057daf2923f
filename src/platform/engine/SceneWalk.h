// Walks the active part of the scene depth first in scene order (each
// object before its children, children in order), skipping inactive
// objects with everything below them.
#pragma once

#include <vector>

#include "platform/engine/Engine.h"

namespace gh::engine {

// `visit(GameObject&)` returns whether to go on below that object.
template <class F>
void walkActiveObjects(const std::vector<GameObject*>& from, F&& visit) {
  std::vector<GameObject*> stack(from.rbegin(), from.rend());
  while (!stack.empty()) {
    GameObject* object = stack.back();
    stack.pop_back();
    if (!object->activeSelf() || !visit(*object)) continue;
    for (auto it = object->children().rbegin(); it != object->children().rend(); ++it) stack.push_back(it->get());
  }
}

template <class F>
void walkActiveObjects(const Engine& engine, F&& visit) {
  std::vector<GameObject*> roots;
  for (const auto& root : engine.roots()) roots.push_back(root.get());
  walkActiveObjects(roots, visit);
}

}  // namespace gh::engine
