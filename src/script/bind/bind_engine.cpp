// Engine classes that scripts reach: scene objects and their components
// (`GameObject`, `typeof`), `Application`, `Time`, `Debug` and
// `RuntimePlatform`. `Vector2` / `Vector3` are core values of the script host
// (platform/lua/Vectors.cpp).
//
// Component classes need nothing here: binding one with ClassBuilder makes
// `obj:AddComponent(typeof(C))` and `obj:GetComponent(typeof(C))` work for
// it (see ComponentClass in Bind.h).
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/Log.h"
#include "platform/android/Android.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneManagement.h"
#include "platform/lua/Bind.h"
#include "platform/lua/Delegates.h"
#include "script/bind/bind_parts.h"

namespace gh::lua {

// Any script value as text, through the script's own tostring (the
// argument of Debug.Log).
struct LogText {
  std::string text;
};

template <>
struct Value<LogText> {
  // Only a missing argument is refused: Debug.Log(nil) passes and logs the text of nil, while
  // Debug.Log() is an argument error.
  static bool is(lua_State* L, int idx) { return !lua_isnone(L, idx); }
  // Calls the global tostring on a copy of the argument, so a __tostring metamethod, or a script's
  // own replacement of the function, decides the text. idx must be an absolute position: the
  // function is pushed before the argument is copied, so a negative index would by then point one
  // slot off. Each way out leaves the stack as it was.
  static LogText check(lua_State* L, int idx) {
    if (lua_isnone(L, idx)) throwTypeError(L, idx, expected());
    lua_getglobal(L, "tostring");
    lua_pushvalue(L, idx);
    // The protected call keeps a Lua error raised in tostring from jumping over these C++ frames.
    // Success and failure both leave exactly one value on the stack, the result or the error, so a
    // single pop fits both. lua_isstring also accepts a number, which lua_tolstring then turns
    // into text.
    if (lua_pcall(L, 1, 1, 0) != 0 || !lua_isstring(L, -1)) {
      std::string error = lua_isstring(L, -1) ? describeValue(L, -1) : "'tostring' must return a string";
      lua_pop(L, 1);
      throw ArgumentError(idx, error);
    }
    size_t length = 0;
    const char* s = lua_tolstring(L, -1, &length);
    // Copied with its length, so zero bytes inside survive, and before the pop, after which Lua
    // may collect the string.
    LogText out{std::string(s, length)};
    lua_pop(L, 1);
    return out;
  }
  static std::string expected() { return "value"; }
};

// A bound class table, as `typeof` takes it.
struct BoundClass {
  const TypeInfo* type;
};

template <>
struct Value<BoundClass> {
  static bool is(lua_State* L, int idx) { return typeOfClassTable(L, idx) != nullptr; }
  static BoundClass check(lua_State* L, int idx) {
    const TypeInfo* type = typeOfClassTable(L, idx);
    if (!type) throwTypeError(L, idx, expected());
    return {type};
  }
  static std::string expected() { return "bound class"; }
};

// What `Destroy` takes: a scene object or a component of any bound class.
// One that is already gone has neither (destroying it again does nothing).
struct EngineObject {
  engine::GameObject* object = nullptr;
  engine::Component* component = nullptr;
};

template <>
struct Value<EngineObject> {
  // A component is recognised by its class record, not by a list, so newly bound component classes
  // are accepted without a change here.
  static bool is(lua_State* L, int idx) { return toObject<engine::GameObject>(L, idx) || componentType(L, idx); }
  static EngineObject check(lua_State* L, int idx) {
    ObjectBox* box = toBox(L, idx);
    if (!box || !is(L, idx)) throwTypeError(L, idx, expected());
    // Must come before box->object is used, since a dead box has no live object behind it; the
    // empty result makes Destroy do nothing.
    if (!box->isAlive()) return {};
    // The tag's address identifies the class, which makes the cast from the untyped pointer valid.
    // Whatever else passed is() is a component.
    if (box->tag == &ClassTag<engine::GameObject>::id) return {static_cast<engine::GameObject*>(box->object), nullptr};
    // The class's own function converts the pointer, because a direct cast from void* to the
    // Component base would be wrong where that base does not sit at the start of the object.
    return {nullptr, componentType(L, idx)->component(box->object)};
  }
  static std::string expected() { return "GameObject or component"; }

 private:
  static const ComponentClass* componentType(lua_State* L, int idx) {
    const TypeInfo* type = typeOfObject(L, idx);
    return type ? type->component : nullptr;
  }
};

}  // namespace gh::lua

namespace gh::script {
namespace {

using gh::engine::Engine;
using gh::engine::GameObject;
using gh::lua::ArgumentError;
using gh::lua::ClassBuilder;
using gh::lua::ComponentValue;
using gh::lua::TypeInfo;

constexpr const char* kNoEngine = "no engine is running";
constexpr const char* kDefaultObjectName = "New Game Object";
// The engine's number for Android among its platforms (RuntimePlatform).
constexpr int32_t kPlatformAndroid = 11;
// Offered for comparison only: Application.platform is fixed to the Android value, so a script's
// test for IPhonePlayer comes out false.
constexpr int32_t kPlatformIPhone = 8;

// Looks the engine up at each call, so the classes can be bound before an engine exists and no
// handler holds a stale pointer. Throws std::runtime_error when none is running, so callers may
// use the reference without a test.
Engine& currentEngine() {
  Engine* engine = Engine::current();
  if (!engine) throw std::runtime_error(kNoEngine);
  return *engine;
}

// The component class behind a Type argument (index 2 of AddComponent and
// GetComponent), or an argument error naming the class.
const gh::lua::ComponentClass& componentClassOf(const std::shared_ptr<const TypeInfo>& type) {
  // A nil argument arrives as an empty pointer, so it is tested before the type is read. The index
  // is 2 because the object before the colon is argument 1.
  if (!type) throw ArgumentError(2, "Type expected, got nil");
  if (!type->component) throw ArgumentError(2, "'" + type->name + "' is not a component class");
  return *type->component;
}

// Tag types of the static classes.
struct Application {};
struct Time {};
struct Debug {};
struct RuntimePlatform {};
struct Screen {};
struct ScreenOrientations {};
struct SleepTimeouts {};
struct Resources {};
struct SystemInfoFacts {};
struct InputState {};
struct TouchPhases {};

void bindTypes(lua_State* L) {
  ClassBuilder<TypeInfo>(L, "System.Type").property("Name", [](TypeInfo& t) { return t.name; });
  // Key first, function second: lua_rawset takes the value from the top of the stack and the key
  // from just under it, and pops both.
  lua_pushlstring(L, "typeof", 6);
  gh::lua::pushInvoker(L, "typeof", gh::lua::makeInvoker([](gh::lua::BoundClass c) {
                         // An aliasing pointer with an empty owner: it is not null and gives the
                         // address of the type, yet it owns nothing and will not delete it. The
                         // TypeInfo therefore has to outlive every handle a script keeps.
                         return std::shared_ptr<const TypeInfo>(std::shared_ptr<void>(), c.type);
                       }));
  // A raw write to the globals table, so a metatable on it that guards new globals is not
  // triggered.
  lua_rawset(L, LUA_GLOBALSINDEX);
}

// The object and its transform name each other: both tables exist before
// either's members are recorded.
void bindGameObject(ClassBuilder<GameObject>& gameObject) {
  // Objects are returned as plain pointers into the scene, so a script's handle does not keep one
  // alive. Two functions given under one name are overloads picked by the arguments: New() makes
  // an object called "New Game Object", New("Enemy") one called "Enemy".
  gameObject
      .staticFunction(
          "New", [] { return &currentEngine().addRoot(kDefaultObjectName); },
          [](std::string name) { return &currentEngine().addRoot(std::move(name)); })
      // A path from a scene root ("Canvas/Loading"); objects that are not
      // active in the hierarchy are not found.
      .staticFunction("Find",
                      [](std::string path) -> GameObject* {
                        GameObject* found = currentEngine().find(path);
                        // Tests activeInHierarchy, not activeSelf, so an object under an inactive
                        // parent is not found either. Scripts get the same empty result for an
                        // inactive object as for a path that matches nothing.
                        return found && found->activeInHierarchy() ? found : nullptr;
                      })
      // At the end of the frame, like the engine's own Destroy.
      .staticFunction("Destroy",
                      [](gh::lua::EngineObject target) {
                        // Goes through the target's own engine instead of currentEngine(), so the
                        // call does not depend on which engine is current. With both pointers null
                        // neither line acts.
                        if (target.object) target.object->engine().destroy(*target.object);
                        if (target.component) target.component->engine().destroy(*target.component);
                      })
      .property(
          "name", [](GameObject& o) { return o.name(); }, [](GameObject& o, std::string name) { o.setName(name); })
      .property("transform", [](GameObject& o) { return &o.transform(); })
      .property("activeSelf", [](GameObject& o) { return o.activeSelf(); })
      .property("activeInHierarchy", [](GameObject& o) { return o.activeInHierarchy(); })
      .method("SetActive", [](GameObject& o, bool active) { o.SetActive(active); })
      .method("AddComponent",
              [](GameObject& o, std::shared_ptr<const TypeInfo> type) {
                const gh::lua::ComponentClass& c = componentClassOf(type);
                // add is null for a component class that cannot be built without arguments.
                // Scripts cannot add such a class, but GetComponent below still accepts it.
                if (!c.add) throw ArgumentError(2, "'" + type->name + "' has no default constructor");
                // The class record travels with the pointer because one return type serves all
                // component classes, and the record tells the host which of them this is.
                return ComponentValue{c.add(o), &c};
              })
      .method("GetComponent", [](GameObject& o, std::shared_ptr<const TypeInfo> type) {
        const gh::lua::ComponentClass& c = componentClassOf(type);
        return ComponentValue{c.get(o), &c};
      });
}

void bindTransform(ClassBuilder<gh::engine::Transform>& transform) {
  using gh::engine::Transform;
  using gh::engine::Vector3;
  // The vector getters return copies, so changing x on a vector read from position leaves the
  // transform as it was; a script has to assign the whole vector back. SetParent with one argument
  // and the parent setter leave worldPositionStays to the engine's default, and GetChild passes
  // its index through unshifted.
  transform
      .property("gameObject", [](Transform& t) { return &t.gameObject(); })
      .property(
          "position", [](Transform& t) { return t.position(); }, [](Transform& t, Vector3 v) { t.setPosition(v); })
      .property(
          "localPosition", [](Transform& t) { return t.localPosition(); },
          [](Transform& t, Vector3 v) { t.setLocalPosition(v); })
      .property(
          "eulerAngles", [](Transform& t) { return t.eulerAngles(); },
          [](Transform& t, Vector3 v) { t.setEulerAngles(v); })
      .property(
          "localEulerAngles", [](Transform& t) { return t.localEulerAngles(); },
          [](Transform& t, Vector3 v) { t.setLocalEulerAngles(v); })
      .property(
          "localScale", [](Transform& t) { return t.localScale(); }, [](Transform& t, Vector3 v) { t.setLocalScale(v); })
      .property(
          "parent", [](Transform& t) { return t.parent(); }, [](Transform& t, Transform* p) { t.SetParent(p); })
      .property("childCount", [](Transform& t) { return static_cast<int32_t>(t.childCount()); })
      .method(
          "SetParent", [](Transform& t, Transform* p) { t.SetParent(p); },
          [](Transform& t, Transform* p, bool worldPositionStays) { t.SetParent(p, worldPositionStays); })
      .method("GetChild", [](Transform& t, int32_t index) { return &t.GetChild(index); })
      .method("Find", [](Transform& t, std::string path) { return t.Find(path); })
      .method("TransformDirection", &Transform::TransformDirection)
      .method("InverseTransformDirection", &Transform::InverseTransformDirection);
}

void bindApplication(lua_State* L) {
  ClassBuilder<RuntimePlatform>(L, "RuntimePlatform")
      .staticConstant("Android", kPlatformAndroid)
      .staticConstant("IPhonePlayer", kPlatformIPhone);
  // Quit and dataPath do not go through currentEngine(), while persistentDataPath and
  // logMessageReceived do and so throw when no engine is running.
  ClassBuilder<Application>(L, "Application")
      // Without a running engine there is nothing to stop.
      .staticFunction("Quit",
                      [] {
                        if (Engine* engine = Engine::current()) engine->requestQuit();
                      })
      .staticProperty("persistentDataPath", [] { return currentEngine().persistentDataPath; })
      // On Android, the installed package file.
      .staticProperty("dataPath",
                      [] {
                        const gh::android::Activity* activity = gh::android::Activity::current();
                        // Having no current activity gives an empty string, not an error.
                        return activity ? activity->getPackageResourcePath() : std::string();
                      })
      // The host runs the Android build of the game everywhere.
      .staticConstant("platform", kPlatformAndroid)
      // One handler of (message, stack trace, LogType); assigning replaces it.
      .staticProperty(
          "logMessageReceived", [] { return currentEngine().logMessages.handler(); },
          [](gh::engine::LogMessages::Handler handler) { currentEngine().logMessages.setHandler(std::move(handler)); });
}

void bindScreen(lua_State* L) {
  using gh::engine::Resolution;
  using gh::engine::ScreenOrientation;
  ClassBuilder<Resolution>(L, "Resolution")
      .field("width", &Resolution::width)
      .field("height", &Resolution::height)
      .field("refreshRate", &Resolution::refreshRate);
  ClassBuilder<ScreenOrientations>(L, "ScreenOrientation")
      .staticConstant("Portrait", ScreenOrientation::Portrait)
      .staticConstant("PortraitUpsideDown", ScreenOrientation::PortraitUpsideDown)
      .staticConstant("LandscapeLeft", ScreenOrientation::LandscapeLeft)
      .staticConstant("LandscapeRight", ScreenOrientation::LandscapeRight)
      .staticConstant("AutoRotation", ScreenOrientation::AutoRotation);
  ClassBuilder<SleepTimeouts>(L, "SleepTimeout").staticConstant("NeverSleep", gh::engine::Device::kSleepNever);
  // Getters and setters reach the engine at the time of the access, so a value the engine has
  // changed shows on the next read. Width, height and dpi have no setter. sleepTimeout appears
  // here for scripts but is stored in the engine's device.
  ClassBuilder<Screen>(L, "Screen")
      .staticProperty("width", [] { return currentEngine().screen.width; })
      .staticProperty("height", [] { return currentEngine().screen.height; })
      .staticProperty("dpi", [] { return currentEngine().screen.dpi; })
      .staticProperty(
          "orientation", [] { return currentEngine().screen.orientation; },
          [](ScreenOrientation o) { currentEngine().screen.orientation = o; })
      .staticProperty(
          "sleepTimeout", [] { return currentEngine().device.sleepTimeout; },
          [](int32_t seconds) { currentEngine().device.sleepTimeout = seconds; })
      .staticProperty(
          "fullScreen", [] { return currentEngine().screen.fullScreen; },
          [](bool on) { currentEngine().screen.fullScreen = on; })
      .staticProperty("currentResolution",
                      [] { return std::make_shared<Resolution>(currentEngine().screen.currentResolution()); })
      // A Lua list (from 1) of the resolutions the screen offers.
      .staticProperty("resolutions", [] {
        std::vector<std::shared_ptr<Resolution>> out;
        // Each entry is a heap copy, so a script that changes its fields does not touch the
        // screen's own list. The order is kept, so entry 1 is the first resolution the screen
        // reports.
        for (const Resolution& r : currentEngine().screen.resolutions()) out.push_back(std::make_shared<Resolution>(r));
        return out;
      });
}

void bindPlayerPrefs(lua_State* L) {
  using gh::engine::PlayerPrefs;
  // The written-out reference return type matters: a deduced one would be a copy, and SetInt would
  // then change a temporary. The lambda captures nothing, so each handler can hold its own copy
  // and still reach the store of whichever engine is current at the call.
  auto prefs = []() -> PlayerPrefs& { return currentEngine().playerPrefs(); };
  // Each getter has two forms: with the key alone the store's own default applies to a missing
  // key, with a second argument that value does, so GetInt("level", 3) gives 3 when level was not
  // set.
  ClassBuilder<PlayerPrefs>(L, "PlayerPrefs")
      .staticFunction("SetInt", [prefs](std::string key, int32_t value) { prefs().SetInt(key, value); })
      .staticFunction("SetFloat", [prefs](std::string key, float value) { prefs().SetFloat(key, value); })
      .staticFunction("SetString", [prefs](std::string key, std::string value) { prefs().SetString(key, value); })
      .staticFunction(
          "GetInt", [prefs](std::string key) { return prefs().GetInt(key); },
          [prefs](std::string key, int32_t fallback) { return prefs().GetInt(key, fallback); })
      .staticFunction(
          "GetFloat", [prefs](std::string key) { return prefs().GetFloat(key); },
          [prefs](std::string key, float fallback) { return prefs().GetFloat(key, fallback); })
      .staticFunction(
          "GetString", [prefs](std::string key) { return prefs().GetString(key); },
          [prefs](std::string key, std::string fallback) { return prefs().GetString(key, fallback); })
      .staticFunction("HasKey", [prefs](std::string key) { return prefs().HasKey(key); })
      .staticFunction("DeleteKey", [prefs](std::string key) { prefs().DeleteKey(key); })
      .staticFunction("DeleteAll", [prefs] { prefs().DeleteAll(); })
      .staticFunction("Save", [prefs] { prefs().Save(); });
}

// Fresh facts on every read, as the device reports them. The engine's
// enumerations among them (operatingSystemFamily, batteryStatus,
// graphicsDeviceType, npotSupport, copyTextureSupport) read as their names.
template <class V>
auto systemFact(V gh::engine::SystemInfo::*fact) {
  // The DeviceFacts object is a temporary that dies at the end of this statement. The lambda
  // returns by value, so the field is copied out in time; a returned reference could dangle. Just
  // the member pointer is captured, so no reading is cached here.
  return [fact] { return gh::engine::DeviceFacts().system().*fact; };
}
template <class V>
auto graphicsFact(V gh::engine::GraphicsInfo::*fact) {
  return [fact] { return gh::engine::DeviceFacts().graphics().*fact; };
}

void bindSystemInfo(lua_State* L) {
  using S = gh::engine::SystemInfo;
  using G = gh::engine::GraphicsInfo;
  // To offer another fact, name its struct member with the helper for that struct: systemFact
  // takes members of S, graphicsFact members of G, and a mix-up fails to compile. The entries have
  // a getter and no setter, and none goes through currentEngine().
  ClassBuilder<SystemInfoFacts>(L, "SystemInfo")
      .staticProperty("deviceUniqueIdentifier", systemFact(&S::deviceUniqueIdentifier))
      .staticProperty("deviceName", systemFact(&S::deviceName))
      .staticProperty("deviceModel", systemFact(&S::deviceModel))
      .staticProperty("deviceType", systemFact(&S::deviceType))
      .staticProperty("operatingSystem", systemFact(&S::operatingSystem))
      .staticProperty("operatingSystemFamily", systemFact(&S::operatingSystemFamily))
      .staticProperty("processorType", systemFact(&S::processorType))
      .staticProperty("processorCount", systemFact(&S::processorCount))
      .staticProperty("processorFrequency", systemFact(&S::processorFrequency))
      .staticProperty("systemMemorySize", systemFact(&S::systemMemorySize))
      .staticProperty("batteryLevel", systemFact(&S::batteryLevel))
      .staticProperty("batteryStatus", systemFact(&S::batteryStatus))
      .staticProperty("supportsAudio", systemFact(&S::supportsAudio))
      .staticProperty("supportsLocationService", systemFact(&S::supportsLocationService))
      .staticProperty("supportsAccelerometer", systemFact(&S::supportsAccelerometer))
      .staticProperty("supportsGyroscope", systemFact(&S::supportsGyroscope))
      .staticProperty("supportsVibration", systemFact(&S::supportsVibration))
      .staticProperty("graphicsDeviceID", graphicsFact(&G::graphicsDeviceID))
      .staticProperty("graphicsDeviceName", graphicsFact(&G::graphicsDeviceName))
      .staticProperty("graphicsDeviceVendorID", graphicsFact(&G::graphicsDeviceVendorID))
      .staticProperty("graphicsDeviceVendor", graphicsFact(&G::graphicsDeviceVendor))
      .staticProperty("graphicsDeviceType", graphicsFact(&G::graphicsDeviceType))
      .staticProperty("graphicsDeviceVersion", graphicsFact(&G::graphicsDeviceVersion))
      .staticProperty("graphicsMemorySize", graphicsFact(&G::graphicsMemorySize))
      .staticProperty("graphicsMultiThreaded", graphicsFact(&G::graphicsMultiThreaded))
      .staticProperty("graphicsShaderLevel", graphicsFact(&G::graphicsShaderLevel))
      .staticProperty("graphicsUVStartsAtTop", graphicsFact(&G::graphicsUVStartsAtTop))
      .staticProperty("npotSupport", graphicsFact(&G::npotSupport))
      .staticProperty("maxTextureSize", graphicsFact(&G::maxTextureSize))
      .staticProperty("maxCubemapSize", graphicsFact(&G::maxCubemapSize))
      .staticProperty("copyTextureSupport", graphicsFact(&G::copyTextureSupport))
      .staticProperty("supportedRenderTargetCount", graphicsFact(&G::supportedRenderTargetCount))
      .staticProperty("supportsShadows", graphicsFact(&G::supportsShadows))
      .staticProperty("supportsInstancing", graphicsFact(&G::supportsInstancing))
      .staticProperty("supportsComputeShaders", graphicsFact(&G::supportsComputeShaders))
      .staticProperty("supportsImageEffects", graphicsFact(&G::supportsImageEffects))
      .staticProperty("supportsRenderToCubemap", graphicsFact(&G::supportsRenderToCubemap))
      .staticProperty("supports3DTextures", graphicsFact(&G::supports3DTextures))
      .staticProperty("supports2DArrayTextures", graphicsFact(&G::supports2DArrayTextures))
      .staticProperty("usesReversedZBuffer", graphicsFact(&G::usesReversedZBuffer));
}

// The pointer is mouse button 0 and touch 0 (see Input.h). The stand-in
// has no keyboard: GetKey is false for every key, by name or KeyCode.
void bindInput(lua_State* L) {
  using gh::engine::Touch;
  auto input = []() -> const gh::engine::Input& { return currentEngine().input; };
  auto mouseButton = [](int32_t button, bool (gh::engine::Input::*state)() const) {
    // The number is tested first, so button 1 or 2 gives false without looking up the engine, and
    // does not throw even when none is running.
    return button == 0 && (currentEngine().input.*state)();
  };
  ClassBuilder<Touch>(L, "Touch")
      .field("position", &Touch::position)
      .field("deltaPosition", &Touch::deltaPosition)
      .field("fingerId", &Touch::fingerId)
      .field("phase", &Touch::phase);
  ClassBuilder<TouchPhases>(L, "TouchPhase")
      .staticConstant("Began", int32_t{Touch::Began})
      .staticConstant("Moved", int32_t{Touch::Moved})
      .staticConstant("Stationary", int32_t{Touch::Stationary})
      .staticConstant("Ended", int32_t{Touch::Ended})
      .staticConstant("Canceled", int32_t{Touch::Canceled});
  ClassBuilder<InputState>(L, "Input")
      .staticProperty("mousePosition",
                      [input] {
                        const auto p = input().pointerPosition();
                        // The pointer has two coordinates, so z is filled with 0: (120, 45)
                        // becomes (120, 45, 0).
                        return gh::engine::Vector3{p.x, p.y, 0};
                      })
      .staticFunction("GetMouseButton",
                      [mouseButton](int32_t b) { return mouseButton(b, &gh::engine::Input::buttonHeld); })
      .staticFunction("GetMouseButtonDown",
                      [mouseButton](int32_t b) { return mouseButton(b, &gh::engine::Input::buttonDown); })
      .staticFunction("GetMouseButtonUp",
                      [mouseButton](int32_t b) { return mouseButton(b, &gh::engine::Input::buttonUp); })
      .staticProperty("touchCount", [input] { return static_cast<int32_t>(input().touchCount()); })
      .staticFunction("GetTouch",
                      [input](int32_t index) {
                        const int count = input().touchCount();
                        // Indexes run from 0. With one touch down, 0 passes and 1 throws "index 1
                        // is out of range (1 touches)"; with none, every index throws. The count
                        // is read once, so the test and the message agree.
                        if (index < 0 || index >= count)
                          throw ArgumentError(1, "index " + std::to_string(index) + " is out of range (" +
                                                     std::to_string(count) + " touches)");
                        // The index is not needed past the test, as touch() takes none. The script
                        // gets a copy, a snapshot that does not follow the finger in later frames.
                        return std::make_shared<Touch>(input().touch());
                      })
      .staticFunction(
          "GetKey", [](std::string) { return false; }, [](int32_t) { return false; });
}


void bindTime(lua_State* L) {
  // fixedDeltaTime is a constant of the Engine class, so it can be read when no engine is running,
  // while the other four throw.
  ClassBuilder<Time>(L, "Time")
      .staticProperty("time", [] { return currentEngine().time(); })
      .staticProperty("deltaTime", [] { return currentEngine().deltaTime(); })
      .staticProperty("realtimeSinceStartup", [] { return currentEngine().realtimeSinceStartup(); })
      .staticProperty("frameCount", [] { return static_cast<int32_t>(currentEngine().frameCount()); })
      .staticConstant("fixedDeltaTime", Engine::kFixedDeltaTime);
}

void bindDebug(lua_State* L) {
  // The text is made while the argument is converted, before the function body runs, so a failing
  // tostring becomes an argument error and nothing is logged.
  ClassBuilder<Debug>(L, "Debug")
      .staticFunction("Log", [](gh::lua::LogText m) { Log::log(m.text); })
      .staticFunction("LogWarning", [](gh::lua::LogText m) { Log::warning(m.text); })
      .staticFunction("LogError", [](gh::lua::LogText m) { Log::error(m.text); });
}

}  // namespace

// bindEngine does not call this, so a state that should have Resources needs this call as well.
void bindResources(lua_State* L) {
  ClassBuilder<Resources>(L, "Resources")
      // Finished at once: the stand-in frees nothing that scripts still see.
      .staticFunction("UnloadUnusedAssets", [] {
        currentEngine().UnloadUnusedAssets();
        auto done = std::make_shared<gh::engine::AsyncOperation>();
        // Both fields are set before the operation is handed out, so a script that waits on it
        // finds it finished at its first look.
        done->progress = 1;
        done->isDone = true;
        return done;
      });
}

void bindEngine(lua_State* L) {
  bindTypes(L);
  // These two builders are made here and passed by reference because the helpers must add to
  // tables that already exist. The other helpers make their own builders, as their classes do not
  // name each other in a circle.
  ClassBuilder<GameObject> gameObject(L, "GameObject");
  ClassBuilder<gh::engine::Transform> transform(L, "Transform");
  // Bases of every component: gameObject, transform, enabled.
  ClassBuilder<gh::engine::Component>(L, "Component");
  ClassBuilder<gh::lua::Behaviour>(L, "Behaviour");
  bindGameObject(gameObject);
  bindTransform(transform);
  bindApplication(L);
  bindScreen(L);
  bindPlayerPrefs(L);
  bindSystemInfo(L);
  bindInput(L);
  bindTime(L);
  bindDebug(L);
}

}  // namespace gh::script
