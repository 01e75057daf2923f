// Static helpers scripts call for effects the stock widgets lack: a
// synthetic click on one UI object, an Android static field, the camera's
// greyscale switch, a fast copy of bytes into a script table and a mesh's
// four texture coordinates from a script table.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/ByteArray.h"
#include "platform/android/JavaClass.h"
#include "platform/engine/Camera.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Mesh.h"
#include "platform/engine/Vectors.h"
#include "platform/script_host.h"

namespace gh {

class CommonInterface {
 public:
  // Reused by every setUV: the four coordinates read, and the one being read.
  static inline std::array<engine::Vector2, 4> list{};
  static inline engine::Vector2 temp{};

  // Runs the pointer-click handlers of `clickObj` itself (its parents are
  // not asked) with a fresh pointer record of the current event system, as
  // a tap on it would; nil does nothing.
  static void PointerClickHandler(engine::GameObject* clickObj);
  // The static field `activity` of `javaClass` as an object handle.
  static android::JavaObject GetAndroidJavaActivity(const android::JavaClass& javaClass, const std::string& activity);
  // Enables or disables the camera's GrayscaleEffect; throws
  // std::invalid_argument when the camera's object has none.
  static void cameraGray(const engine::Camera& camera, bool state);
  // table[1 .. len] = bytes[0 .. len - 1] as integers 0 to 255. A len past
  // the array writes the entries within it, then throws std::out_of_range.
  static void setTable(ScriptTable& table, const ByteArray& bytes, int32_t len);
  // The mesh's texture coordinates from entries 1 to 4, each read by
  // `entry` (which throws for one that is not a vector); nothing changes
  // when a read fails.
  static void setUV(engine::Mesh& mesh, const std::function<engine::Vector2(int32_t index)>& entry);
};

}  // namespace gh
