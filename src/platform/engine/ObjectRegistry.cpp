/*
 * Keeps one process-wide map from serial number to live engine object. The EngineObject
 * constructors add the object and keep the serial, and the destructor hands it back to remove the
 * entry. Queries walk that map under the same mutex that guards joining and leaving.
 */
#include "platform/engine/ObjectRegistry.h"

namespace gh::engine {

std::string_view objectKindName(ObjectKind kind) {
  switch (kind) {
    case ObjectKind::Texture: return "Texture";
    case ObjectKind::Mesh: return "Mesh";
    case ObjectKind::Material: return "Material";
    case ObjectKind::AnimationClip: return "AnimationClip";
    case ObjectKind::AudioClip: return "AudioClip";
    case ObjectKind::Font: return "Font";
    case ObjectKind::Component: return "Component";
    case ObjectKind::AssetBundle: return "AssetBundle";
  }
  // Reached only by a value outside the enumerators, such as a cast integer.
  return "Object";
}

EngineObject::EngineObject(ObjectKind kind) : kind_(kind), serial_(ObjectRegistry::instance().join(this)) {}

EngineObject::EngineObject(const EngineObject& other) : EngineObject(other.kind_) {}

EngineObject::~EngineObject() { ObjectRegistry::instance().leave(serial_); }

// Lives for the whole process: objects held by statics leave it during exit.
ObjectRegistry& ObjectRegistry::instance() {
  static ObjectRegistry* registry = new ObjectRegistry;
  return *registry;
}

uint64_t ObjectRegistry::join(EngineObject* object) {
  std::lock_guard lock(mutex_);
  // Serials only grow and the map is sorted by them, so walking it gives objects in the order they
  // joined.
  const uint64_t serial = nextSerial_++;
  objects_.emplace(serial, object);
  return serial;
}

void ObjectRegistry::leave(uint64_t serial) {
  std::lock_guard lock(mutex_);
  objects_.erase(serial);
}

std::vector<ObjectInfo> ObjectRegistry::list(std::optional<ObjectKind> kind) const {
  // The lock is held while the objects' virtual getters run, so an override must not create or
  // destroy an EngineObject: that would take this mutex again on the same thread.
  std::lock_guard lock(mutex_);
  std::vector<ObjectInfo> out;
  for (const auto& [serial, object] : objects_)
    if (!kind || object->objectKind() == *kind)
      out.push_back({object->objectKind(), object->objectName(), object->typeName(), object->memorySize()});
  return out;
}

size_t ObjectRegistry::count(ObjectKind kind) const {
  std::lock_guard lock(mutex_);
  size_t n = 0;
  for (const auto& [serial, object] : objects_) n += object->objectKind() == kind;
  return n;
}

}  // namespace gh::engine
