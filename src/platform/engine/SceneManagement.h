// Scenes as scripts see them: the one scene the stand-in runs, how a scene
// load adds to the loaded ones, and the handle of an asynchronous operation.
// Scripts receive these through the scene-event callback types.
#pragma once

#include <string>

namespace gh::engine {

// The engine's numbering of LoadSceneMode.
enum class LoadSceneMode { Single = 0, Additive = 1 };

struct Scene {
  std::string name;
  std::string path;
  int buildIndex = -1;
  bool isLoaded = false;
};

// A load or request running over frames; done once progress reaches 1.
struct AsyncOperation {
  float progress = 0;
  bool isDone = false;
  int priority = 0;
  bool allowSceneActivation = true;
};

}  // namespace gh::engine
