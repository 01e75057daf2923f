// The object registry: every engine object that scripts can see joins it
// with its kind for as long as it lives, so the loaded objects of a kind can
// be listed with their names, types and memory sizes (the console's memory
// sampler walks it).
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gh::engine {

enum class ObjectKind { Texture, Mesh, Material, AnimationClip, AudioClip, Font, Component, AssetBundle };

std::string_view objectKindName(ObjectKind kind);

// Base of every registered engine object: joins the registry when made,
// leaves it when destroyed. A copy is a new object and joins on its own.
class EngineObject {
 public:
  explicit EngineObject(ObjectKind kind);
  EngineObject(const EngineObject& other);
  EngineObject& operator=(const EngineObject&) { return *this; }
  virtual ~EngineObject();

  ObjectKind objectKind() const { return kind_; }
  // The object's name, as scripts see it.
  virtual std::string objectName() const = 0;
  // The concrete type name ("Texture2D", "LuaBehaviour", ...).
  virtual std::string typeName() const = 0;
  // Bytes the engine attributes to the object.
  virtual int64_t memorySize() const { return 0; }

 private:
  ObjectKind kind_;
  uint64_t serial_;
};

// One listed object, read at the time of listing.
struct ObjectInfo {
  ObjectKind kind;
  std::string name;
  std::string type;
  int64_t size;
};

// Objects join and leave from any thread; `list` reads the objects' names
// and sizes and is called on the main thread, where engine objects are
// destroyed.
class ObjectRegistry {
 public:
  static ObjectRegistry& instance();

  // The live objects of `kind` (every kind when nullopt), oldest first.
  std::vector<ObjectInfo> list(std::optional<ObjectKind> kind = std::nullopt) const;
  size_t count(ObjectKind kind) const;

 private:
  friend class EngineObject;
  uint64_t join(EngineObject* object);
  void leave(uint64_t serial);

  mutable std::mutex mutex_;
  uint64_t nextSerial_ = 1;
  std::map<uint64_t, EngineObject*> objects_;
};

}  // namespace gh::engine
