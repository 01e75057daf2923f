// The skeletal-animation runtime's two callback subjects: an animated
// skeleton (bone-update callbacks) and the buffers of its mesh generator.
// The stand-in animates nothing; scripts can hold and inspect both.
#pragma once

#include <string>

namespace gh::engine {

struct SkeletonAnimation {
  std::string skeletonName;
  std::string animationName;
  float timeScale = 1;
};

struct MeshGeneratorBuffers {
  int vertexCount = 0;
};

}  // namespace gh::engine
