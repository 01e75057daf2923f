// The headless engine: scene and lifecycle (scene, clock, ticks and tasks).
// The other concerns have headers of their own: Input.h (pointer events),
// ObjectRegistry.h (engine objects by kind), Device.h (device facts) and
// Gui.h (the immediate-mode GUI of the OnGUI pass).
//
// `step(dt)` runs one frame: Start for new components, fixed ticks at 0.02 s
// steps of the accumulated time (each followed by the physics step), the
// frame's pointer events (EventSystem.h), frame ticks, tasks whose wait condition
// holds, late ticks, the GUI pass, end-of-frame resumptions, then deferred
// destruction. Tests drive it with their own dt; the player loops in real time.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Device.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Gui.h"
#include "platform/engine/Input.h"
#include "platform/engine/LogMessages.h"
#include "platform/engine/Physics.h"
#include "platform/engine/PlayerPrefs.h"
#include "platform/engine/Screen.h"
#include "platform/engine/Task.h"

namespace gh::engine {

class Engine {
 public:
  static constexpr double kFixedDeltaTime = 0.02;

  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The engine of the running game (the last one constructed).
  static Engine* current();

  // Creates the objects of `path` that do not exist yet; returns the last.
  GameObject& createObject(std::string_view path);
  GameObject* find(std::string_view path) const;
  // A new root object, even when a root of that name exists (names may
  // hold any character, '/' included).
  GameObject& addRoot(std::string name) {
    roots_.push_back(std::make_unique<GameObject>(*this, std::move(name), nullptr));
    sceneChanged();
    return *roots_.back();
  }
  const std::vector<std::unique_ptr<GameObject>>& roots() const { return roots_; }

  void step(double dt);
  // Application quit: OnApplicationQuit on every component, then teardown of
  // the whole scene. Called once by the player; also by the destructor.
  void shutdown();

  // Destruction at the end of the current frame, and right now.
  void destroy(GameObject& object);
  void destroy(Component& component);
  void destroyImmediate(GameObject& object);
  void destroyImmediate(Component& component);

  double time() const { return time_; }
  double deltaTime() const { return deltaTime_; }
  int64_t frameCount() const { return frameCount_; }
  // Wall-clock seconds since the engine was made, whatever dt the frames had.
  double realtimeSinceStartup() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - startedAt_).count();
  }

  // Application.Quit: the player stops after the current frame.
  void requestQuit() { quitRequested_ = true; }
  bool quitRequested() const { return quitRequested_; }

  Device device;
  Input input;
  Physics physics{*this};
  gui::Gui gui;
  Screen screen;
  LogMessages logMessages;
  std::string persistentDataPath;
  // The preferences of persistentDataPath, read on first use; saved by
  // shutdown().
  PlayerPrefs& playerPrefs();
  int unloadUnusedAssetsCalls = 0;
  void UnloadUnusedAssets() { ++unloadUnusedAssetsCalls; }

  // Runs `fn` on the main thread at the start of the next frame.
  void post(std::function<void()> fn) { posted_.push_back(std::move(fn)); }

 private:
  friend class Component;
  friend class GameObject;

  struct RunningTask {
    Component* owner;
    Task::Handle handle;
  };

  template <class F>
  void forEachComponent(F&& f);
  template <class List, class F>
  static void forEachLive(const List& components, F&& f);
  // An object or component was added, removed or moved: the frame's lists
  // of components are taken again before their next use. Between frames
  // they go at once, so that nothing destroyed then is kept alive by them.
  void sceneChanged() {
    ++sceneVersion_;
    if (!stepping_) frame_.clear();
  }
  // The scene's components in tick order, and those of each message.
  struct FrameLists {
    std::vector<std::shared_ptr<Component>> all;
    std::vector<Component*> fixedUpdate, update, lateUpdate, onGUI;
    // Listed components that have not started: while there are any, the
    // start pass runs.
    size_t unstarted = 0;
    void clear();
  };
  FrameLists& frameLists();
  void startCoroutine(Component& owner, Task task);
  void resumeTasks(Task::Wait wait);
  void resume(RunningTask& task);
  void dropTasksOf(const Component* owner);
  void teardown(Component& component);
  void teardownObject(GameObject& object);
  void eraseObject(GameObject& object);
  void runDeferredDestroys();

  std::vector<std::unique_ptr<GameObject>> roots_;
  // Kept from frame to frame while the scene's shape stays as it was
  // (version `listedVersion_`). The message lists point into `all`.
  FrameLists frame_;
  uint64_t sceneVersion_ = 1;
  uint64_t listedVersion_ = 0;
  std::unique_ptr<PlayerPrefs> playerPrefs_;
  std::vector<RunningTask> tasks_;
  std::vector<std::function<void()>> posted_;
  std::vector<GameObject*> pendingObjectDestroys_;
  std::vector<std::weak_ptr<Component>> pendingComponentDestroys_;
  double time_ = 0;
  double fixedTime_ = 0;
  double deltaTime_ = 0;
  int64_t frameCount_ = 0;
  bool quitRequested_ = false;
  bool shutDown_ = false;
  bool stepping_ = false;
  const std::chrono::steady_clock::time_point startedAt_ = std::chrono::steady_clock::now();
};

}  // namespace gh::engine
