// The engine's callback types and the small classes they pass: cameras,
// scenes and their load mode, physics records, UI event
// data, fonts, rect transforms, sprite renderers, audio sample buffers and
// the skeletal-animation runtime's subjects.
//
// Naming: UI-event types are UnityEngine.Events.UnityAction_<arguments>;
// an engine type that belongs to a class sits under it (Camera.CameraCallback,
// Application.LogCallback); the rest follow the System.Action_<arguments>
// scheme of the general types.
#include <cmath>

#include "platform/Log.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/EventData.h"
#include "platform/engine/Font.h"
#include "platform/engine/Physics.h"
#include "platform/engine/RectTransform.h"
#include "platform/engine/SceneManagement.h"
#include "platform/engine/Skeleton.h"
#include "platform/engine/SpriteRenderer.h"
#include "platform/lua/Bind.h"
#include "platform/lua/Delegates.h"
#include "script/bind/bind_parts.h"

namespace gh::script {
namespace {

namespace engine = gh::engine;
using gh::lua::ClassBuilder;
using engine::Vector2;
using engine::Vector3;

// Shared `New` for the record classes. The object is value-initialised, so members without an
// initialiser of their own start at zero, and it is owned by a shared_ptr. T has to be
// constructible without arguments; a class that must check or derive its fields needs its own
// `New`, as Ray has.
template <class T>
std::shared_ptr<T> made() {
  return std::make_shared<T>();
}

// Tables of enumeration constants.
struct LogTypes {};
// An empty tag like LogTypes. It gives ClassBuilder a distinct C++ type to hang the table on and
// is never instantiated here; the values come from the real enum.
struct LoadSceneModes {};

// Neither table gets a `New`, so scripts see only the constants. The values are read from the C++
// enums, so renumbering an enumerator there needs no edit here, while a new enumerator stays
// invisible to scripts until it gets its own line.
void bindEnums(lua_State* L) {
  ClassBuilder<LogTypes>(L, "LogType")
      .staticConstant("Error", LogType::Error)
      .staticConstant("Assert", LogType::Assert)
      .staticConstant("Warning", LogType::Warning)
      .staticConstant("Log", LogType::Log)
      .staticConstant("Exception", LogType::Exception);
  // These are the values to compare with the second argument of a UnityAction_Scene_LoadSceneMode
  // callback.
  ClassBuilder<LoadSceneModes>(L, "LoadSceneMode")
      .staticConstant("Single", engine::LoadSceneMode::Single)
      .staticConstant("Additive", engine::LoadSceneMode::Additive);
}

// Each class bound here is also the shared_ptr argument of some callback type in
// registerEngineCallbackTypes. `New` yields the same kind of handle, so a script can build a
// record and pass it where the engine would pass its own. Plain members are bound by pointer to
// member, which means that renaming a C++ member leaves the script name in quotes unchanged.
void bindRecords(lua_State* L) {
  ClassBuilder<engine::Scene>(L, "Scene")
      .staticFunction("New", made<engine::Scene>)
      .field("name", &engine::Scene::name)
      .field("path", &engine::Scene::path)
      .field("buildIndex", &engine::Scene::buildIndex)
      .field("isLoaded", &engine::Scene::isLoaded);
  ClassBuilder<engine::AsyncOperation>(L, "AsyncOperation")
      .staticFunction("New", made<engine::AsyncOperation>)
      .field("progress", &engine::AsyncOperation::progress)
      .field("isDone", &engine::AsyncOperation::isDone)
      .field("priority", &engine::AsyncOperation::priority)
      .field("allowSceneActivation", &engine::AsyncOperation::allowSceneActivation);
  ClassBuilder<engine::PhysicsScene>(L, "PhysicsScene")
      .staticFunction("New", made<engine::PhysicsScene>)
      .field("handle", &engine::PhysicsScene::handle);
  ClassBuilder<engine::ModifiableContactPairs>(L, "ModifiableContactPairs")
      .staticFunction("New", made<engine::ModifiableContactPairs>)
      .field("count", &engine::ModifiableContactPairs::count);
  // Numbers, vectors and flags are fields, but the object references are getter-only properties:
  // get() hands out the plain pointer from the stored holder, and no setter exists to replace it.
  // pointerCurrentRaycastObject flattens a nested record, reaching through pointerCurrentRaycast
  // to its gameObject, so scripts get the object without a class for the raycast result. Use only
  // sets the `used` flag, the same one the field of that name exposes; it stops nothing by itself,
  // so whoever dispatches the event has to look at the flag.
  ClassBuilder<engine::PointerEventData>(L, "PointerEventData")
      .staticFunction("New", made<engine::PointerEventData>)
      .field("position", &engine::PointerEventData::position)
      .field("pressPosition", &engine::PointerEventData::pressPosition)
      .field("delta", &engine::PointerEventData::delta)
      .field("button", &engine::PointerEventData::button)
      .field("pointerId", &engine::PointerEventData::pointerId)
      .field("clickCount", &engine::PointerEventData::clickCount)
      .field("clickTime", &engine::PointerEventData::clickTime)
      .field("scrollDelta", &engine::PointerEventData::scrollDelta)
      .field("eligibleForClick", &engine::PointerEventData::eligibleForClick)
      .field("dragging", &engine::PointerEventData::dragging)
      .field("used", &engine::PointerEventData::used)
      .property("selectedObject", [](engine::PointerEventData& d) { return d.selectedObject.get(); })
      .property("pointerEnter", [](engine::PointerEventData& d) { return d.pointerEnter.get(); })
      .property("pointerPress", [](engine::PointerEventData& d) { return d.pointerPress.get(); })
      .property("rawPointerPress", [](engine::PointerEventData& d) { return d.rawPointerPress.get(); })
      .property("pointerDrag", [](engine::PointerEventData& d) { return d.pointerDrag.get(); })
      .property("pointerCurrentRaycastObject",
                [](engine::PointerEventData& d) { return d.pointerCurrentRaycast.gameObject.get(); })
      .method("Use", [](engine::PointerEventData& d) { d.used = true; });
  ClassBuilder<engine::Font>(L, "Font")
      .staticFunction("New", made<engine::Font>)
      .field("name", &engine::Font::name)
      .field("fontSize", &engine::Font::fontSize);
  // The skeletal classes are bound under their full dotted names, unlike Scene or Font, so a
  // script has to use the same prefix as for the Spine.Unity callback types below.
  ClassBuilder<engine::SkeletonAnimation>(L, "Spine.Unity.SkeletonAnimation")
      .staticFunction("New", made<engine::SkeletonAnimation>)
      .field("skeletonName", &engine::SkeletonAnimation::skeletonName)
      .field("animationName", &engine::SkeletonAnimation::animationName)
      .field("timeScale", &engine::SkeletonAnimation::timeScale);
  ClassBuilder<engine::MeshGeneratorBuffers>(L, "Spine.Unity.MeshGeneratorBuffers")
      .staticFunction("New", made<engine::MeshGeneratorBuffers>)
      .field("vertexCount", &engine::MeshGeneratorBuffers::vertexCount);
}

// Ray is a value that scripts may create, so it has a `New`. Camera and SpriteRenderer have none
// here: a script works on instances that already exist, for example the one from Camera.main or
// the argument of a callback.
void bindComponents(lua_State* L) {
  using engine::Ray;
  // Normalisation happens in New alone. The direction field is bound straight to the member, so
  // nothing rescales a value stored there later.
  ClassBuilder<Ray>(L, "Ray")
      // The direction is made a unit vector, as the engine's constructor does.
      .staticFunction("New",
                      [](Vector3 origin, Vector3 direction) {
                        // Euclidean length of the direction. For (0, 3, 4) it is sqrt(0 + 9 + 16)
                        // = 5, and the stored direction becomes (0, 0.6, 0.8). The origin is kept
                        // as given.
                        const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y +
                                                       direction.z * direction.z);
                        // Dividing by a zero length would give 0/0, that is NaN in each component,
                        // and the bad ray would only show up later in GetPoint. The error is
                        // raised here instead, and 2 is the position of `direction` in the
                        // script's call.
                        if (length == 0) throw gh::lua::ArgumentError(2, "direction is the zero vector");
                        return std::make_shared<Ray>(
                            Ray{origin, {direction.x / length, direction.y / length, direction.z / length}});
                      })
      .field("origin", &Ray::origin)
      .field("direction", &Ray::direction)
      .method("GetPoint", &Ray::GetPoint);
  // ScreenPointToRay yields its Ray by value, so the wrapper copies it into a shared_ptr, the same
  // kind of handle that Ray.New returns. ScreenToWorldPoint needs no wrapper and is bound
  // directly.
  ClassBuilder<engine::Camera>(L, "Camera")
      .field("fieldOfView", &engine::Camera::fieldOfView)
      .field("orthographicSize", &engine::Camera::orthographicSize)
      .field("orthographic", &engine::Camera::orthographic)
      .field("nearClipPlane", &engine::Camera::nearClipPlane)
      .field("farClipPlane", &engine::Camera::farClipPlane)
      .field("depth", &engine::Camera::depth)
      // nil without a running engine or without a camera.
      .staticProperty("main",
                      []() -> std::shared_ptr<engine::Camera> {
                        const engine::Engine* e = engine::Engine::current();
                        // The engine pointer is tested first because Camera::main takes a
                        // reference, and dereferencing a null engine would be undefined.
                        engine::Camera* camera = e ? engine::Camera::main(*e) : nullptr;
                        // shared_from_this joins the ownership the camera already has. Building a
                        // new shared_ptr from the raw pointer would start a second reference count
                        // and delete the camera twice. The cast restores the Camera type; it needs
                        // no run-time check because the pointer was a Camera to begin with.
                        return camera ? std::static_pointer_cast<engine::Camera>(camera->shared_from_this()) : nullptr;
                      })
      .method("ScreenToWorldPoint", &engine::Camera::ScreenToWorldPoint)
      .method("ScreenPointToRay",
              [](engine::Camera& c, Vector3 p) { return std::make_shared<engine::Ray>(c.ScreenPointToRay(p)); });
  ClassBuilder<engine::SpriteRenderer>(L, "SpriteRenderer")
      .field("sortingOrder", &engine::SpriteRenderer::sortingOrder)
      .field("flipX", &engine::SpriteRenderer::flipX)
      .field("flipY", &engine::SpriteRenderer::flipY);
}

}  // namespace

// Pairs a C++ signature with the name scripts know it by. The signature alone does not identify a
// type: void() is registered under four names, and void(int32_t) serves both UnityAction_int and
// AudioClip.PCMSetPositionCallback. When a signature changes, the C++ code that holds or invokes
// such a callback has to change with it.
void registerEngineCallbackTypes(lua_State* L) {
  using gh::lua::registerCallbackType;
  // UI events.
  registerCallbackType<void()>(L, "UnityEngine.Events.UnityAction");
  registerCallbackType<void(int32_t)>(L, "UnityEngine.Events.UnityAction_int");
  registerCallbackType<void(bool)>(L, "UnityEngine.Events.UnityAction_bool");
  registerCallbackType<void(float)>(L, "UnityEngine.Events.UnityAction_float");
  registerCallbackType<void(std::string)>(L, "UnityEngine.Events.UnityAction_string");
  registerCallbackType<void(Vector2)>(L, "UnityEngine.Events.UnityAction_Vector2");
  registerCallbackType<void(Vector3)>(L, "UnityEngine.Events.UnityAction_Vector3");
  // The table travels as a ScriptTableRef taken by const reference, whereas the engine objects in
  // this list go as shared_ptr.
  registerCallbackType<void(const ScriptTableRef&)>(L, "UnityEngine.Events.UnityAction_LuaTable");
  registerCallbackType<void(std::shared_ptr<engine::SpriteRenderer>)>(L, "UnityEngine.Events.UnityAction_SpriteRenderer");
  // The Collision class itself is bound by bindPhysics in bind_pointer.cpp; only the callback type
  // is registered here.
  registerCallbackType<void(std::shared_ptr<engine::Collision>)>(L, "UnityEngine.Events.UnityAction_Collision");
  registerCallbackType<void(std::shared_ptr<engine::PointerEventData>)>(
      L, "UnityEngine.Events.UnityAction_PointerEventData");
  // Scene management.
  registerCallbackType<void(std::shared_ptr<engine::Scene>, engine::LoadSceneMode)>(
      L, "UnityEngine.Events.UnityAction_Scene_LoadSceneMode");
  registerCallbackType<void(std::shared_ptr<engine::Scene>)>(L, "UnityEngine.Events.UnityAction_Scene");
  // Same shape as Unity's activeSceneChanged event: the scene being replaced comes first, then the
  // new one. Both arguments have the same type, so the compiler cannot catch a swap.
  registerCallbackType<void(std::shared_ptr<engine::Scene>, std::shared_ptr<engine::Scene>)>(
      L, "UnityEngine.Events.UnityAction_Scene_Scene");
  registerCallbackType<void(std::shared_ptr<engine::AsyncOperation>)>(L, "System.Action_AsyncOperation");
  // Application and log.
  registerCallbackType<void(std::string, bool, std::string)>(L, "Application.AdvertisingIdentifierCallback");
  registerCallbackType<void()>(L, "Application.LowMemoryCallback");
  // The arguments follow Unity's order: message, stack trace, then the type, to be compared with
  // the LogType constants from bindEnums. Swapping the two strings would still compile.
  registerCallbackType<void(std::string, std::string, LogType)>(L, "Application.LogCallback");
  // Rendering, physics and audio.
  registerCallbackType<void(std::shared_ptr<engine::Camera>)>(L, "Camera.CameraCallback");
  registerCallbackType<void(std::shared_ptr<engine::PhysicsScene>, std::shared_ptr<engine::ModifiableContactPairs>)>(
      L, "Physics.ContactEventHandler");
  // The sample buffer is shared rather than passed by value, so a callback that fills it writes
  // into the vector the caller holds. A vector by value would leave those samples in a copy.
  registerCallbackType<void(std::shared_ptr<std::vector<float>>)>(L, "AudioClip.PCMReaderCallback");
  registerCallbackType<void(int32_t)>(L, "AudioClip.PCMSetPositionCallback");
  // Text and UI layout.
  registerCallbackType<void()>(L, "Font.FontTextureRebuildCallback");
  // Carries the font concerned, which the argument-less Font.FontTextureRebuildCallback cannot
  // tell its listener.
  registerCallbackType<void(std::shared_ptr<engine::Font>)>(L, "System.Action_Font");
  registerCallbackType<void(std::shared_ptr<engine::RectTransform>)>(L, "RectTransform.ReapplyDrivenProperties");
  registerCallbackType<void()>(L, "Canvas.WillRenderCanvases");
  // (text, char index, added char) -> the char to insert, 0 for none.
  registerCallbackType<char16_t(std::string, int32_t, char16_t)>(L, "InputField.OnValidateInput");
  // Skeletal animation.
  registerCallbackType<void(std::shared_ptr<engine::SkeletonAnimation>)>(L, "Spine.Unity.UpdateBonesDelegate");
  registerCallbackType<void(std::shared_ptr<engine::MeshGeneratorBuffers>)>(L, "Spine.Unity.MeshGeneratorDelegate");
}

// Binds the constant tables and classes but registers no callback types; those need the separate
// call to registerEngineCallbackTypes.
void bindEngineEvents(lua_State* L) {
  bindEnums(L);
  bindRecords(L);
  bindComponents(L);
}

}  // namespace gh::script
