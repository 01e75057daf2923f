// A camera: how the scene is seen. The stand-in keeps the settings that
// scripts read and write and maps screen points into the world (what a
// pointer hits); the software renderer draws only the canvas.
//
// Camera space is the camera transform's own: x right, y up, z forward
// (the direction of view); the transform's scale plays no part. Screen
// points are in pixels of Engine::screen, origin bottom left; a screen
// point's z is the distance in front of the camera.
#pragma once

#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"

namespace gh::engine {

class Engine;

// A half-line: where it starts and its unit direction.
struct Ray {
  Vector3 origin;
  Vector3 direction{0, 0, 1};
  Vector3 GetPoint(float distance) const {
    return {origin.x + direction.x * distance, origin.y + direction.y * distance, origin.z + direction.z * distance};
  }
};

class Camera : public Component {
 public:
  std::string typeName() const override { return "Camera"; }
  float fieldOfView = 60;  // vertical, in degrees
  float orthographicSize = 5;  // half the view's height, in world units
  bool orthographic = false;
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000;
  float depth = 0;

  // The world point seen at screen point (x, y) at distance z.
  Vector3 ScreenToWorldPoint(Vector3 screen) const;
  // The ray from the near plane through screen point (x, y) (z unused):
  // away from the camera's position in perspective, along the view in
  // orthographic projection.
  Ray ScreenPointToRay(Vector3 screen) const;

  // The first enabled camera on an active object, in scene order (roots
  // first, each object before its children); nullptr when there is none.
  // The stand-in has no tags: the first such camera is the main one.
  static Camera* main(const Engine& engine);
};

}  // namespace gh::engine
