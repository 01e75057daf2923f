/*
 * Runs a tree of objects and their components through frames: it sends the lifecycle messages in a
 * set order, resumes coroutines between them and ends the frame with deferred destruction. Objects
 * are owned from the roots down by unique_ptr, components by shared_ptr, so a frame's lists can
 * hold a component past its removal from the tree. A change to the scene's shape raises a version
 * number, and the next pass rebuilds its lists when that number has moved. Handlers may change the
 * scene from inside a call, so state flags are settled before handlers run and several containers
 * are copied before they are walked.
 */
#include "platform/engine/Engine.h"

#include <algorithm>

#include "platform/FrameGuard.h"
#include "platform/Log.h"
#include "platform/engine/EventSystem.h"

namespace gh::engine {
namespace {
Engine* currentEngine = nullptr;

// Empty parts are dropped, so "/A//B/" gives A and B, while "" and "/" give nothing. The parts are
// views into `path`, whose characters must outlive them.
std::vector<std::string_view> splitPath(std::string_view path) {
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    if (!part.empty()) parts.push_back(part);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return parts;
}

// One lifecycle call under the frame guard; the failure is named after the
// component's class ("Main.FixedUpdate failed: ..."), built only then. The
// message is a template argument, so each pass's loop makes a plain virtual
// call.
template <void (Component::*Message)()>
void lifecycle(Component& c, const char* name) {
  try {
    (c.*Message)();
  } catch (...) {
    logFrameFailure(c.typeName() + "." + name);
  }
}

// Every component of the tree, active or not: the frame's ticks filter at
// each call, so an object activated during the frame is ticked from then on.
void collectAll(GameObject& object, std::vector<std::shared_ptr<Component>>& out) {
  // An object's own components come before those of its children, which sets the tick order. The
  // shared_ptr copies keep listed components alive while a pass runs.
  for (const auto& c : object.components()) out.push_back(c);
  for (const auto& child : object.children()) collectAll(*child, out);
}

}  // namespace

// -- Component ----------------------------------------------------------------

Engine& Component::engine() const { return gameObject_->engine(); }

std::string Component::objectName() const { return gameObject_ ? gameObject_->name() : std::string(); }

void Component::setEnabled(bool enabled) {
  if (enabled_ == enabled || destroyed_) return;
  enabled_ = enabled;
  // On an inactive object only the flag changes; setActiveInternal reads it once the object
  // becomes active and sends OnEnable then.
  if (!gameObject_->activeInHierarchy()) return;
  if (enabled) {
    lifecycle<&Component::OnEnable>(*this, "OnEnable");
  } else {
    lifecycle<&Component::OnDisable>(*this, "OnDisable");
  }
}

void Component::setMessages(uint8_t messages) {
  if (messages == messages_) return;
  messages_ = messages;
  // The message bits decide which frame lists hold the component. Before attachment no list holds
  // it, and attach() reports the change itself.
  if (gameObject_) engine().sceneChanged();
}

void Component::StartCoroutine(Task task) {
  // Teardown drops the owner's tasks once, so a task started after it would keep a pointer to an
  // owner that may be freed.
  if (destroyed_ || !task.valid()) return;
  engine().startCoroutine(*this, std::move(task));
}

// -- GameObject ---------------------------------------------------------------

GameObject::GameObject(Engine& engine, std::string name, GameObject* parent)
    : engine_(&engine), name_(std::move(name)), parent_(parent), activeInHierarchy_(!parent || parent->activeInHierarchy_) {}

GameObject::~GameObject() = default;

std::string GameObject::path() const {
  return parent_ ? parent_->path() + "/" + name_ : name_;
}

// Settles the flags of the subtree without running a handler, so the OnEnable and OnDisable calls
// that follow start from a consistent tree. When a parent is switched off, a child keeps active_
// true while its activeInHierarchy_ turns false.
void GameObject::refreshActiveInHierarchy() {
  const bool now = active_ && (!parent_ || parent_->activeInHierarchy_);
  // Below an object whose state stays, every state stays.
  if (now == activeInHierarchy_) return;
  activeInHierarchy_ = now;
  // Components carry a copy of the state, which forEachLive tests without going through the
  // object.
  for (const auto& c : components_) c->objectActive_ = now;
  for (const auto& child : children_) child->refreshActiveInHierarchy();
}

void GameObject::SetActive(bool active) {
  if (active_ == active) return;
  // Taken before the refresh, to tell a real change from a hidden one: under an inactive parent
  // the state is false before and after, and no message goes out.
  const bool wasActive = activeInHierarchy_;
  active_ = active;
  refreshActiveInHierarchy();
  setActiveInternal(wasActive);
}

// The enable or disable calls of a change of activeInHierarchy_, which is
// already up to date for the whole subtree.
void GameObject::setActiveInternal(bool wasActive) {
  const bool nowActive = activeInHierarchy_;
  if (wasActive == nowActive) return;
  // A copy, since a handler may add or remove components of this object while the loop runs.
  for (const auto& c : std::vector(components_)) {
    if (c->destroyed() || !c->enabled()) continue;
    if (nowActive) {
      lifecycle<&Component::OnEnable>(*c, "OnEnable");
    } else {
      lifecycle<&Component::OnDisable>(*c, "OnDisable");
    }
  }
  // A child that is itself switched off was inactive before and stays so. The others shared this
  // object's old state, so wasActive holds for them too.
  for (const auto& child : children_)
    if (child->active_) child->setActiveInternal(wasActive);
}

void GameObject::setParent(GameObject* parent) {
  if (parent == parent_) return;
  const bool wasActive = activeInHierarchy_;
  // The old owner's list has to be picked while parent_ still names the old parent.
  auto& from = parent_ ? parent_->children_ : engine_->roots_;
  auto it = std::find_if(from.begin(), from.end(), [this](const auto& o) { return o.get() == this; });
  // Ownership moves out before the erase, which would otherwise free this object in the middle of
  // its own method.
  std::unique_ptr<GameObject> self = std::move(*it);
  from.erase(it);
  parent_ = parent;
  (parent ? parent->children_ : engine_->roots_).push_back(std::move(self));
  engine_->sceneChanged();
  // An active object moved under an inactive parent gets OnDisable through its subtree; a move
  // between two active parents sends nothing.
  refreshActiveInHierarchy();
  setActiveInternal(wasActive);
}

GameObject& GameObject::addChild(std::string name) {
  children_.push_back(std::make_unique<GameObject>(*engine_, std::move(name), this));
  engine_->sceneChanged();
  return *children_.back();
}

// An empty path gives this object. Of several children with one name only the first is followed,
// without backtracking: for "A/B" with two A children, a B under the second is not found.
GameObject* GameObject::findChild(std::string_view relativePath) const {
  const GameObject* node = this;
  for (std::string_view part : splitPath(relativePath)) {
    const GameObject* next = nullptr;
    for (const auto& child : node->children_)
      if (child->name_ == part) {
        next = child.get();
        break;
      }
    if (!next) return nullptr;
    node = next;
  }
  return const_cast<GameObject*>(node);
}

void GameObject::attach(const std::shared_ptr<Component>& component) {
  component->gameObject_ = this;
  // Owner, state and list entry are in place before Awake, so Awake can use its object and find
  // itself there.
  component->objectActive_ = activeInHierarchy_;
  components_.push_back(component);
  engine_->sceneChanged();
  lifecycle<&Component::Awake>(*component, "Awake");
  // Awake runs on an inactive object too, but OnEnable does not. The state is read after Awake,
  // which may have disabled or destroyed the component.
  if (!component->destroyed() && component->enabled() && activeInHierarchy())
    lifecycle<&Component::OnEnable>(*component, "OnEnable");
}

void GameObject::removeComponent(const Component* component) {
  std::erase_if(components_, [component](const auto& c) { return c.get() == component; });
  engine_->sceneChanged();
}

// -- Engine -------------------------------------------------------------------

Engine::Engine() { currentEngine = this; }

Engine::~Engine() {
  shutdown();
  // An engine made later has taken the pointer over and keeps it. Clearing comes after shutdown(),
  // so quit and destroy handlers can still reach current().
  if (currentEngine == this) currentEngine = nullptr;
}

Engine* Engine::current() { return currentEngine; }

GameObject& Engine::createObject(std::string_view path) {
  const auto parts = splitPath(path);
  GameObject* node = nullptr;
  for (std::string_view part : parts) {
    // With only "A" in the scene, "A/B/C" reuses A, then adds B under it and C under B.
    GameObject* next = node ? node->findChild(part) : find(part);
    if (!next) {
      if (node) {
        next = &node->addChild(std::string(part));
      } else {
        next = &addRoot(std::string(part));
      }
    }
    node = next;
  }
  // A path without parts makes a new root on each call, even when one of that name exists.
  if (!node) node = &addRoot("GameObject");
  return *node;
}

GameObject* Engine::find(std::string_view path) const {
  const auto parts = splitPath(path);
  if (parts.empty()) return nullptr;
  for (const auto& root : roots_) {
    if (root->name() != parts.front()) continue;
    // The rest starts just behind the first part: "/A/B" leaves "/B", and "A" leaves "", for which
    // findChild returns the root itself. If the rest is not found, the next root of the same name
    // is tried.
    std::string_view rest = path.substr(path.find(parts.front()) + parts.front().size());
    if (GameObject* found = root->findChild(rest)) return found;
  }
  return nullptr;
}

// The ticks of a frame go through the lists of the scene's components. They
// are taken again before a pass only when the scene's shape (or a component's
// messages) changed: a component added in a frame tick has not started, so
// no later tick of that frame calls it, and one destroyed is passed over.
void Engine::FrameLists::clear() {
  for (auto* list : {&fixedUpdate, &update, &lateUpdate, &onGUI}) list->clear();
  all.clear();
  unstarted = 0;
}

Engine::FrameLists& Engine::frameLists() {
  // listedVersion_ starts at 0 and sceneVersion_ at 1, so the first call always collects.
  if (listedVersion_ == sceneVersion_) return frame_;
  frame_.clear();
  for (const auto& root : roots_) collectAll(*root, frame_.all);
  for (const auto& c : frame_.all) {
    // Components on inactive objects count as well, so the start pass keeps running until they
    // have become live and started.
    if (!c->started_) ++frame_.unstarted;
    if (c->messages_ & Component::kFixedUpdate) frame_.fixedUpdate.push_back(c.get());
    if (c->messages_ & Component::kUpdate) frame_.update.push_back(c.get());
    if (c->messages_ & Component::kLateUpdate) frame_.lateUpdate.push_back(c.get());
    if (c->messages_ & Component::kOnGUI) frame_.onGUI.push_back(c.get());
  }
  listedVersion_ = sceneVersion_;
  return frame_;
}

template <class List, class F>
void Engine::forEachLive(const List& components, F&& f) {
  // The flags are tested just before each call, so a component disabled or destroyed earlier in
  // the same pass is skipped.
  for (const auto& c : components)
    if (!c->destroyed_ && c->enabled_ && c->objectActive_) f(*c);
}

// A list of its own: shutdown may come from inside a frame pass.
template <class F>
void Engine::forEachComponent(F&& f) {
  std::vector<std::shared_ptr<Component>> all;
  for (const auto& root : roots_) collectAll(*root, all);
  forEachLive(all, f);
}

void Engine::step(double dt) {
  if (shutDown_) return;
  // While this is set, sceneChanged() only raises the version. Clearing the lists at once would
  // pull them from under the pass that is walking them.
  stepping_ = true;
  deltaTime_ = dt;
  time_ += dt;
  ++frameCount_;
  input.beginFrame(frameCount_);

  Log::deliverPending();
  // The queue is swapped out first: a function posted by one of these lands in the fresh queue and
  // runs next frame.
  for (auto posted = std::exchange(posted_, {}); auto& fn : posted) guardFrameCall("a posted function", fn);

  if (FrameLists& lists = frameLists(); lists.unstarted > 0) {
    forEachLive(lists.all, [&](Component& c) {
      if (!c.started_) {
        // Set before the call, so a Start that throws is not tried again.
        c.started_ = true;
        --lists.unstarted;
        lifecycle<&Component::Start>(c, "Start");
      }
    });
  }
  // Time left over carries to the next frame: two frames of 0.05 s run two fixed ticks (to 0.04),
  // then three (to 0.10). The small tolerance keeps rounding in the sums from delaying a tick that
  // is due.
  while (fixedTime_ + kFixedDeltaTime <= time_ + 1e-9) {
    fixedTime_ += kFixedDeltaTime;
    forEachLive(frameLists().fixedUpdate, [](Component& c) {
      if (c.started_) lifecycle<&Component::FixedUpdate>(c, "FixedUpdate");
    });
    physics.step(static_cast<float>(kFixedDeltaTime));
  }
  dispatchPointerEvents(*this);
  forEachLive(frameLists().update, [](Component& c) {
    if (c.started_) lifecycle<&Component::Update>(c, "Update");
  });
  resumeTasks(Task::Wait::Condition);
  forEachLive(frameLists().lateUpdate, [](Component& c) {
    if (c.started_) lifecycle<&Component::LateUpdate>(c, "LateUpdate");
  });
  gui.setScreenSize(static_cast<float>(screen.width), static_cast<float>(screen.height));
  gui.beginFrame(input.frameEvents());
  forEachLive(frameLists().onGUI, [](Component& c) { lifecycle<&Component::OnGUI>(c, "OnGUI"); });
  gui.endFrame();
  resumeTasks(Task::Wait::EndOfFrame);
  runDeferredDestroys();
  stepping_ = false;
  // A destroyed component is let go of now (and may be freed); the lists
  // keep their room for the next frame.
  if (listedVersion_ != sceneVersion_) frame_.clear();
}

void Engine::shutdown() {
  if (shutDown_) return;
  forEachComponent([](Component& c) { lifecycle<&Component::OnApplicationQuit>(c, "OnApplicationQuit"); });
  // Set after the quit messages and before teardown, so a step() or shutdown() called by a destroy
  // handler returns at once.
  shutDown_ = true;
  while (!roots_.empty()) destroyImmediate(*roots_.back());
  for (auto& t : tasks_)
    if (t.handle) t.handle.destroy();
  tasks_.clear();
  // Saved last, so values written by quit and destroy handlers are included. Preferences that were
  // not used are not touched.
  if (playerPrefs_) playerPrefs_->Save();
}

PlayerPrefs& Engine::playerPrefs() {
  // The path is read once, here; persistentDataPath has to be set before the first use.
  if (!playerPrefs_) playerPrefs_ = std::make_unique<PlayerPrefs>(persistentDataPath);
  return *playerPrefs_;
}

// -- Tasks --------------------------------------------------------------------

void Engine::startCoroutine(Component& owner, Task task) {
  tasks_.push_back({&owner, task.release()});
  // Like the engine's coroutines, a task runs up to its first wait at once.
  RunningTask started = tasks_.back();
  resume(started);
}

void Engine::resume(RunningTask& task) {
  // The handle is copied and the old wait cleared before resuming: the body may start other tasks,
  // which can move the entries of tasks_, and its next wait fills the promise again.
  Task::Handle h = task.handle;
  h.promise().wait = Task::Wait::None;
  h.promise().condition = nullptr;
  h.resume();
  if (!h.done()) return;
  if (const std::exception_ptr failure = h.promise().exception)
    guardFrameCall("a coroutine", [&] { std::rethrow_exception(failure); });
  // Looked up by handle, since the entry may have moved or gone while the body ran.
  auto it = std::find_if(tasks_.begin(), tasks_.end(), [h](const RunningTask& t) { return t.handle == h; });
  if (it != tasks_.end()) tasks_.erase(it);
  h.destroy();
}

void Engine::resumeTasks(Task::Wait wait) {
  // The due tasks are collected before one is resumed. A task that waits for the same thing again,
  // or is started meanwhile, is therefore left for a later call.
  std::vector<RunningTask> ready;
  for (const auto& t : tasks_) {
    auto& promise = t.handle.promise();
    if (promise.wait != wait) continue;
    if (wait == Task::Wait::Condition && !(promise.condition && promise.condition())) continue;
    ready.push_back(t);
  }
  for (auto& t : ready) {
    // An earlier resumption may have torn the owner down.
    const bool alive = std::any_of(tasks_.begin(), tasks_.end(),
                                   [&](const RunningTask& r) { return r.handle == t.handle; });
    if (alive) resume(t);
  }
}

void Engine::dropTasksOf(const Component* owner) {
  std::vector<Task::Handle> dropped;
  std::erase_if(tasks_, [&](const RunningTask& t) {
    if (t.owner != owner) return false;
    dropped.push_back(t.handle);
    return true;
  });
  // Destroying a coroutine runs the destructors of its locals; by then tasks_ no longer lists it.
  for (auto h : dropped) h.destroy();
}

// -- Destruction --------------------------------------------------------------

void Engine::teardown(Component& component) {
  if (component.destroyed_) return;
  // Read before the flag below is set. A component that was disabled or inactive gets OnDestroy
  // without an OnDisable.
  const bool wasLive = component.enabled_ && component.gameObject_->activeInHierarchy();
  // Marked first, so a handler that destroys the component again returns at the top, and
  // setEnabled() has no further effect.
  component.destroyed_ = true;
  dropTasksOf(&component);
  if (wasLive) lifecycle<&Component::OnDisable>(component, "OnDisable");
  lifecycle<&Component::OnDestroy>(component, "OnDestroy");
}

void Engine::teardownObject(GameObject& object) {
  // Children go before the object's own components. Their pointers are copied so that a child
  // added by a handler does not disturb the walk.
  for (const auto& child : std::vector<GameObject*>([&] {
         std::vector<GameObject*> v;
         for (const auto& c : object.children_) v.push_back(c.get());
         return v;
       }()))
    teardownObject(*child);
  for (const auto& c : std::vector(object.components_)) teardown(*c);
}

void Engine::eraseObject(GameObject& object) {
  // Pending destroys of this object or anything below it go with it.
  std::erase_if(pendingObjectDestroys_, [&](const GameObject* pending) {
    // Walks up from the pending object, which needs the parents still alive, so this comes before
    // the erase below. With "A/B" pending, erasing A drops B's entry, which would otherwise
    // dangle.
    for (const GameObject* o = pending; o; o = o->parent())
      if (o == &object) return true;
    return false;
  });
  auto& siblings = object.parent_ ? object.parent_->children_ : roots_;
  // Drops the owning pointer, which frees the object and what is below it; `object` must not be
  // used after this.
  std::erase_if(siblings, [&](const auto& o) { return o.get() == &object; });
  sceneChanged();
}

// Queuing an object twice does no harm: eraseObject removes both entries.
void Engine::destroy(GameObject& object) { pendingObjectDestroys_.push_back(&object); }

void Engine::destroy(Component& component) {
  pendingComponentDestroys_.push_back(component.weak_from_this());
}

void Engine::destroyImmediate(GameObject& object) {
  teardownObject(object);
  eraseObject(object);
}

void Engine::destroyImmediate(Component& component) {
  // Holds the component until the end of the call, since removeComponent lets go of the object's
  // share.
  auto keep = component.shared_from_this();
  teardown(component);
  component.gameObject_->removeComponent(&component);
}

void Engine::runDeferredDestroys() {
  // Component requests made by handlers during this call wait for the next frame's end. Object
  // requests are taken in the loop below until none is left, and eraseObject is what shortens that
  // queue.
  for (auto pending = std::exchange(pendingComponentDestroys_, {}); auto& weak : pending)
    if (auto c = weak.lock()) destroyImmediate(*c);
  while (!pendingObjectDestroys_.empty()) destroyImmediate(*pendingObjectDestroys_.back());
}

}  // namespace gh::engine
