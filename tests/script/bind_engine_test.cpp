/*
 * Checks what scripts can do with scene objects, components, time, application data and the log,
 * and that misuse gives a script error with a readable message. Most tests run a Lua chunk that
 * leaves its results in globals, then compare those globals and the C++ engine's own state, so
 * both sides are seen to share one scene. Three small classes bound in SetUp stand for a component
 * scripts can add, one only the host can make, and a class that is no component. Destruction and
 * time move only when a test steps the engine.
 */
#include <gtest/gtest.h>

#include "ScriptBindTest.h"
#include "platform/Log.h"
#include "platform/android/Android.h"
#include "platform/engine/Engine.h"
#include "platform/lua/Bind.h"

namespace {

using gh::engine::Engine;
using gh::engine::GameObject;
using gh::lua::ClassBuilder;

// A component class bound the way the subsystems bind theirs.
struct Probe : gh::engine::Component {
  std::string typeName() const override { return "Probe"; }
  void Awake() override { ++awakes; }
  void OnDisable() override { ++disables; }
  void OnDestroy() override { ++destroys; }
  int32_t value = 5;
  // The counters are static so that they can still be read after the component is gone. They also
  // survive from test to test, which is why SetUp sets them to zero.
  static inline int awakes = 0;
  static inline int disables = 0;
  static inline int destroys = 0;
};

// A component that only the host can make.
struct Fixed : gh::engine::Component {
  // With no default constructor the binding cannot make one for a script, so AddComponent from Lua
  // is refused while the host can pass the value itself.
  explicit Fixed(int32_t v) : value(v) {}
  std::string typeName() const override { return "Fixed"; }
  int32_t value;
};

// Bound and constructible, but not derived from Component, for the checks that tell a bound class
// from a component class.
struct Plain {};

class EngineBindTest : public gh::script::testing::ScriptBindTest {
 protected:
  void SetUp() override {
    ScriptBindTest::SetUp();
    Probe::awakes = Probe::disables = Probe::destroys = 0;
    // The dotted name puts Probe inside a table called Test. That table is not a class itself, so
    // typeof(Test) is an error.
    ClassBuilder<Probe>(L(), "Test.Probe").field("value", &Probe::value);
    ClassBuilder<Fixed>(L(), "Fixed").property("value", [](Fixed& f) { return f.value; });
    ClassBuilder<Plain>(L(), "Plain").constructor<>();
  }

  // Each pair is a piece of Lua and a part of the message it must raise. Matching a part leaves
  // out whatever the message has around it, and a mismatch prints both the code and the message.
  void expectErrors(std::initializer_list<std::pair<const char*, const char*>> cases) {
    for (const auto& [code, expected] : cases) {
      const std::string message = errorOf(code);
      EXPECT_NE(message.find(expected), std::string::npos) << code << " -> " << message;
    }
  }

  Engine engine;
};

TEST_F(EngineBindTest, GameObjectsAreMadeFoundAndNamed) {
  engine.createObject("Canvas/Loading");
  // The path makes Hidden with Inner under it, and the call returns Inner, so the parent is the
  // one switched off. Inner is then inactive through its parent, and Find does not return it.
  engine.createObject("Hidden/Inner").parent()->SetActive(false);
  run(R"(
    local a, b = GameObject.New('d'), GameObject.New('d')
    r1 = tostring(a == b) .. ',' .. a.name .. ',' .. tostring(a) .. ',' .. GameObject.New().name
    b.name = 'e/f'
    r2 = tostring(GameObject.Find('d') == a) .. ',' .. b.name
    local loading = GameObject.Find('Canvas/Loading')
    r3 = loading.name .. ',' .. tostring(GameObject.Find('Hidden/Inner')) .. ',' .. tostring(GameObject.Find('none'))
    r4 = tostring(GameObject.Find('Canvas/Loading') == loading)
  )");
  // Two objects may share a name and are still different; Find gives the first of them. An object
  // made without a name gets New Game Object.
  EXPECT_EQ(global("r1"), "false,d,GameObject,New Game Object");
  EXPECT_EQ(global("r2"), "true,e/f");
  EXPECT_EQ(global("r3"), "Loading,nil,nil");
  EXPECT_EQ(global("r4"), "true");
  // Objects made by scripts are plain roots of the engine's scene, names
  // taken as they are.
  ASSERT_EQ(engine.roots().size(), 5u);
  // Roots keep the order in which they were made: Canvas, Hidden, the first d, the second d and
  // the unnamed one. Index 3 is therefore the renamed b. Its slash is part of the name and makes
  // no parent, so there is no e to find.
  EXPECT_EQ(engine.roots()[3]->name(), "e/f");
  EXPECT_EQ(engine.find("e"), nullptr);
}

TEST_F(EngineBindTest, AnyBoundComponentClassIsAddedAndFoundThroughTypeof) {
  // typeof gives a value that compares equal for the same class, and its Name is the last part of
  // the dotted name, Probe and not Test.Probe.
  run(R"(
    local o = GameObject.New('d')
    local p = o:AddComponent(typeof(Test.Probe))
    p.value = 9
    r1 = tostring(p) .. ',' .. tostring(o:GetComponent(typeof(Test.Probe)) == p) .. ',' .. tostring(p.gameObject == o)
    r2 = tostring(typeof(Test.Probe) == typeof(Test.Probe)) .. ',' .. typeof(Test.Probe).Name .. ',' .. typeof(GameObject).Name
    r3 = tostring(o:GetComponent(typeof(Fixed))) .. ',' .. tostring(p.enabled)
    p.enabled = false
    r4 = tostring(p.enabled)
    held = p
  )");
  EXPECT_EQ(global("r1"), "Probe,true,true");
  EXPECT_EQ(global("r2"), "true,Probe,GameObject");
  EXPECT_EQ(global("r3"), "nil,true");
  EXPECT_EQ(global("r4"), "false");
  GameObject* d = engine.find("d");
  ASSERT_NE(d, nullptr);
  // The component is looked up again from C++ to show that the script changed the real object:
  // value is 9, one Awake came from AddComponent and one OnDisable from setting enabled to false.
  auto probe = d->GetComponent<Probe>();
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->value, 9);
  EXPECT_EQ(Probe::awakes, 1);
  EXPECT_EQ(Probe::disables, 1);

  // A component the host added is found with its own class.
  d->AddComponent<Fixed>(4);
  run("r5 = GameObject.Find('d'):GetComponent(typeof(Fixed)).value");
  EXPECT_EQ(global("r5"), "4");

  // In a colon call the object is argument 1, so the class passed to AddComponent is reported as
  // argument 2. Each wrong value has its own message: a class that cannot be constructed, a class
  // that is no component, and something that is no Type at all.
  expectErrors({
      {"GameObject.New('x'):AddComponent(typeof(Fixed))", "bad argument #2 to 'AddComponent' ('Fixed' has no default constructor)"},
      {"GameObject.New('x'):AddComponent(typeof(Plain))", "'Plain' is not a component class"},
      {"GameObject.New('x'):GetComponent(typeof(Plain))", "'Plain' is not a component class"},
      {"GameObject.New('x'):AddComponent(nil)", "Type expected, got nil"},
      {"GameObject.New('x'):AddComponent('Probe')", "bad argument #2 to 'AddComponent' (Type expected, got string)"},
      {"typeof(5)", "bad argument #1 to 'typeof' (bound class expected, got number)"},
      {"typeof({})", "bound class expected, got table"},
      {"typeof(Test)", "bound class expected, got table"},
      {"GameObject.New(5)", "no form of 'New' takes (number)"},
  });
  run("held = nil");
}

TEST_F(EngineBindTest, ComponentAndBehaviourFindAnyComponentAsItsOwnClass) {
  GameObject& o = engine.createObject("o");
  // Added before the Probe so that a lookup by the general class Component meets it first.
  auto unbound = o.AddComponent<gh::engine::Component>();  // its class is not bound for scripts
  o.AddComponent<Probe>();
  run(R"(
    local o = GameObject.Find('o')
    local first = o:GetComponent(typeof(Component))
    local b = o:GetComponent(typeof(Behaviour))
    first.enabled = false
    found = tostring(first) ~= 'nil' and first.gameObject.name .. ',' .. tostring(first.enabled) .. ',' ..
      tostring(b == first) .. ',' .. tostring(pcall(function() return first.value end))
    local e = GameObject.New('empty')
    none = tostring(e:GetComponent(typeof(Component)))
  )");
  EXPECT_EQ(global("found"), "o,false,true,false");  // seen as a Component: it has no value member
  EXPECT_FALSE(unbound->enabled());
  // This acts at once, without a frame, so the next lookup already passes over the component.
  engine.destroyImmediate(*unbound);
  run("probe = GameObject.Find('o'):GetComponent(typeof(Component)).value");
  // The lookup asked for Component, yet value can be read, because the result is handed over as
  // the bound class it really has.
  EXPECT_EQ(global("probe"), "5");  // the Probe now comes first, as a Probe
  EXPECT_EQ(global("none"), "nil");
  // The general classes serve for lookups only; neither can be added.
  expectErrors({
      {"GameObject.Find('o'):AddComponent(typeof(Component))", "'Component' has no default constructor"},
      {"GameObject.Find('o'):AddComponent(typeof(Behaviour))", "'Behaviour' has no default constructor"},
  });
}

TEST_F(EngineBindTest, DestroyActsAtTheEndOfTheFrameAndGoneEqualsNil) {
  run(R"(
    o = GameObject.New('d')
    p = o:AddComponent(typeof(Test.Probe))
    q = GameObject.New('e'):AddComponent(typeof(Test.Probe))
    GameObject.Destroy(p)
    r1 = tostring(p:Equals(nil)) .. tostring(p:Equals(p)) .. tostring(p:Equals(q)) .. ',' .. p.value
  )");
  // Within the frame of the Destroy call the component is still whole: it does not equal nil,
  // equals itself, differs from q and gives its value 5.
  EXPECT_EQ(global("r1"), "falsetruefalse,5");
  engine.step(0.02);
  // Comparing and printing work on a gone component, and destroying it again does nothing, so the
  // count of destroys stays at 1. Destroying the object of q takes its component along, which
  // raises the count to 2 after the next frame.
  run(R"(
    r2 = tostring(p:Equals(nil)) .. ',' .. tostring(p) .. ',' .. tostring(o:GetComponent(typeof(Test.Probe)))
    GameObject.Destroy(p)   -- gone already: nothing happens
    GameObject.Destroy(q.gameObject)
  )");
  EXPECT_EQ(global("r2"), "true,null,nil");
  EXPECT_EQ(Probe::destroys, 1);
  engine.step(0.02);
  EXPECT_EQ(Probe::destroys, 2);
  run(R"(
    r3 = tostring(q:Equals(nil)) .. tostring(p == q) .. tostring(GameObject.Find('e'))
    GameObject.Destroy(o)
  )");
  EXPECT_EQ(global("r3"), "truetruenil");  // two gone components are equal
  engine.step(0.02);
  EXPECT_EQ(engine.find("d"), nullptr);
  run("r4 = tostring(o:Equals(nil)) .. ',' .. tostring(o)");
  EXPECT_EQ(global("r4"), "true,null");
  // Reading a member or calling a method on something gone is an error that names its class,
  // unlike Equals and tostring above.
  expectErrors({
      {"local x = p.value", "the Probe has been destroyed"},
      {"local x = o.name", "the GameObject has been destroyed"},
      {"o:AddComponent(typeof(Test.Probe))", "bad argument #1 to 'AddComponent' (the GameObject has been destroyed)"},
      {"GameObject.Destroy(5)", "bad argument #1 to 'Destroy' (GameObject or component expected, got number)"},
      {"GameObject.Destroy(Plain.New())", "GameObject or component expected, got Plain"},
      {"Plain.New().Equals(5)", "bad argument #1 to 'Equals' (object expected, got number)"},
  });
  // One nil clears all three variables, since Lua fills the missing values with nil. The
  // collection then finalizes handles whose objects are already gone while the engine still
  // exists.
  run("o, p, q = nil; collectgarbage()");
}

TEST_F(EngineBindTest, ApplicationAndTime) {
  engine.persistentDataPath = "/data/data/game/files/";
  gh::android::Activity activity("/data/app/game.apk");
  gh::android::Activity::setCurrent(&activity);
  // Two steps of 0.25 seconds give a time of 0.5, a delta of 0.25 and a frame count of 2.
  engine.step(0.25);
  engine.step(0.25);
  // realtimeSinceStartup has no value known beforehand, so the script checks only that it is a
  // number, not negative and not running backwards.
  run(R"(
    r1 = Application.persistentDataPath .. ',' .. Application.dataPath .. ',' .. tostring(Application.platform == RuntimePlatform.Android)
    r2 = Time.time .. ',' .. Time.deltaTime .. ',' .. Time.frameCount
    local t1 = Time.realtimeSinceStartup
    local t2 = Time.realtimeSinceStartup
    r3 = tostring(type(t1) == 'number' and t1 >= 0 and t2 >= t1)
  )");
  // The current activity is a pointer to the local above, so it is cleared before that local ends.
  // Without an activity dataPath is empty and not an error.
  gh::android::Activity::setCurrent(nullptr);
  EXPECT_EQ(global("r1"), "/data/data/game/files/,/data/app/game.apk,true");
  EXPECT_EQ(global("r2"), "0.5,0.25,2");
  EXPECT_EQ(global("r3"), "true");
  run("r4 = '[' .. Application.dataPath .. ']'");
  EXPECT_EQ(global("r4"), "[]");
  EXPECT_FALSE(engine.quitRequested());
  // Quit only records a request that the host can read; the engine goes on.
  run("Application.Quit()");
  EXPECT_TRUE(engine.quitRequested());
  expectErrors({{"Application.platform = 1", "'Application.platform' cannot be set"},
                {"Time.frameCount = 1", "'Time.frameCount' cannot be set"}});
}

TEST_F(EngineBindTest, DebugWritesTheEngineLog) {
  gh::LogCapture log;
  // Values are turned into text as tostring does it: a number, a table with __tostring and an
  // explicit nil are all logged.
  run(R"(
    Debug.Log('plain')
    Debug.LogWarning(12)
    Debug.LogError(setmetatable({}, { __tostring = function() return 'custom' end }))
    Debug.Log(nil)
  )");
  const auto entries = log.entries();
  // The test has to stop here on a mismatch, because the loop below uses the number of entries to
  // index the four expected ones.
  ASSERT_EQ(entries.size(), 4u);
  const std::pair<const char*, gh::LogType> expected[] = {
      {"plain", gh::LogType::Log}, {"12", gh::LogType::Warning}, {"custom", gh::LogType::Error}, {"nil", gh::LogType::Log}};
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].message, expected[i].first);
    EXPECT_EQ(entries[i].type, expected[i].second);
  }
  // Getting the text can fail in three ways: __tostring raises, it returns something that is not a
  // string, or there is no argument. The last differs from passing nil, which is logged.
  expectErrors({{"Debug.Log(setmetatable({}, { __tostring = function() error('no text') end }))",
                 "bad argument #1 to 'Log' ("},
                {"Debug.Log(setmetatable({}, { __tostring = function() return {} end }))",
                 "'tostring' must return a string"},
                {"Debug.Log()", "bad argument #1 to 'Log' (value expected, got no value)"}});
  // The text raised inside __tostring must also survive in the message, next to the argument
  // prefix checked above.
  EXPECT_NE(errorOf("Debug.Log(setmetatable({}, { __tostring = function() error('no text') end }))").find("no text"),
            std::string::npos);
}

// Every engine operation given each kind of wrong value: a script error with
// a message, never a crash, and the state goes on.
TEST_F(EngineBindTest, WrongValuesAtEveryOperationAreScriptErrors) {
  // Thirteen values meet twenty-one operations, at most 273 calls, each under pcall so that an
  // error is counted and the loops go on. Some pairs are valid, such as a string given to Find, so
  // the check is for more than 200 failures and not for all. An error that is not a string, or is
  // empty, counts as an oddity.
  run(R"(
    local o = GameObject.New('target')
    local p = o:AddComponent(typeof(Test.Probe))
    local values = { false, 1.5, -1, 'text', {}, print, ByteArray.New(1), Vector2.New(), Plain.New(),
                     int64.new(5), System.Action(nil), GameObject, typeof(Plain) }
    local calls = {
      GameObject.New, GameObject.Find, GameObject.Destroy, typeof, Debug.Log, Debug.LogWarning, Debug.LogError,
      function(v) return o:AddComponent(v) end, function(v) return o:GetComponent(v) end,
      function(v) o.name = v end, function(v) p.enabled = v end, function(v) return o:Equals(v) end,
      function(v) return o.AddComponent(v, typeof(Test.Probe)) end, function(v) return p.gameObject.name .. v end,
      Vector3.New, function(v) return Vector3.Dot(v, v) end, function(v) return Vector3.New() + v end,
      function(v) return Vector2.Lerp(Vector2.New(), v, v) end, function(v) return v * Vector3.one end,
      function(v) Application.persistentDataPath = v end, function(v) return Time[v] end,
    }
    failures, oddities = 0, 0
    for _, call in ipairs(calls) do
      for _, v in ipairs(values) do
        local ok, e = pcall(call, v)
        if not ok then
          failures = failures + 1
          if type(e) ~= 'string' or #e == 0 then oddities = oddities + 1 end
        end
      end
    end
    alive = o.name .. p.value
  )");
  EXPECT_GT(std::stoi(global("failures")), 200) << global("failures");
  EXPECT_EQ(global("oddities"), "0");
  // The name became text when that value reached the assignment, and no later value in the list
  // replaced it. The Probe still has its initial 5.
  EXPECT_EQ(global("alive"), "text5");  // a string is a name
}

// Scripts that run outside a player (no engine) get errors, not crashes.
class NoEngineBindTest : public gh::script::testing::ScriptBindTest {};

TEST_F(NoEngineBindTest, EngineCallsFailWithoutAnEngine) {
  // The test means something only if no earlier test left an engine current.
  ASSERT_EQ(Engine::current(), nullptr);
  for (const char* code : {"GameObject.New('x')", "GameObject.Find('x')", "local t = Time.time",
                           "local p = Application.persistentDataPath"}) {
    const std::string message = errorOf(code);
    EXPECT_NE(message.find("no engine is running"), std::string::npos) << code << " -> " << message;
  }
  // Quit differs from the calls above: with no engine it is expected to run without an error.
  run("Application.Quit()");
}

}  // namespace
