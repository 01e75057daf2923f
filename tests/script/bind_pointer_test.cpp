// Eventer from scripts, driven by replayed pointer events on a real canvas:
// a button lies over a world cube, a second world object stands beside it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ScriptBindTest.h"
#include "components/Eventer.h"
#include "platform/engine/Engine.h"
#include "platform/engine/EventSystem.h"
#include "platform/engine/GraphicRaycaster.h"
#include "platform/engine/RectTransform.h"

namespace {

using namespace gh::engine;
using gh::components::Eventer;
using Type = PointerEvent::Type;

// Screen 1280x720. The camera looks down +z from 10 units in front of the
// origin. "Cube" (scaled 4x4) covers about x 509..771, y 229..491; "Button"
// covers x 540..740, y 310..410, over the cube's middle; "Side", a box at
// x = 6, lies around x 1014, y 360, away from the UI.
class PointerBindTest : public gh::script::testing::ScriptBindTest {
 protected:
  void SetUp() override {
    ScriptBindTest::SetUp();
    fresh();
  }
  // A new scene (and a new shared Eventer state) with the two world objects.
  void fresh() {
    engine.reset();
    engine.emplace();
    Eventer::reset();
    engine->createObject("Main Camera").AddComponent<Camera>();
    engine->find("Main Camera")->transform().setLocalPosition({0, 0, -10});
    GameObject& cube = engine->createObject("Cube");
    cube.transform().setLocalScale({4, 4, 1});
    cube.AddComponent<BoxCollider>();
    cube.AddComponent<Eventer>();
    GameObject& side = engine->createObject("Side");
    side.transform().setLocalPosition({6, 0, 0});
    side.AddComponent<BoxCollider>();
    side.AddComponent<Eventer>();
    run(R"(
      log = {}
      function note(s) log[#log + 1] = s end
      function at(v) return v.x .. ',' .. v.y .. ',' .. v.z end
      cube = GameObject.Find('Cube'):GetComponent(typeof(Eventer))
      side = GameObject.Find('Side'):GetComponent(typeof(Eventer))
    )");
  }
  void addEventSystem() { engine->createObject("EventSystem").AddComponent<EventSystem>(); }
  void addCanvas() {
    GameObject& canvas = engine->createObject("Canvas");
    canvas.AddComponent<Canvas>();
    canvas.AddComponent<GraphicRaycaster>();
    GameObject& button = canvas.addChild("Button");
    button.AddComponent<RectTransform>()->sizeDelta = {200, 100};
    button.AddComponent<Image>();
    button.AddComponent<Button>();
    run("GameObject.Find('Canvas/Button'):GetComponent(typeof(Button)).onClick:AddListener(function() note('button') end)");
  }
  void play(const std::vector<PointerEvent>& events) {
    for (const PointerEvent& e : events) {
      engine->input.queue(engine->frameCount() + 1, e);
      engine->step(0.02);
    }
  }
  std::string log() {
    run("text = table.concat(log, ' ')");
    return global("text");
  }

  std::optional<Engine> engine;
};

const PointerEvent downOnButton{Type::Down, {640, 360}}, upOnButton{Type::Up, {650, 360}};
const PointerEvent downOnCube{Type::Down, {640, 250}}, upOnCube{Type::Up, {640, 250}};
const PointerEvent downOnSide{Type::Down, {1014, 360}}, upOnSide{Type::Up, {1014, 360}};

constexpr const char* kAllPointerCallbacks = R"(
  cube.onMouseDown = function(v) note('down ' .. at(v)) end
  cube.onMouseDrag = function(v) note('drag ' .. at(v)) end
  cube.onMouseUp = function(v) note('up ' .. at(v)) end
  cube.onMouseClick = function(v) note('click ' .. at(v)) end
)";
constexpr const char* kSideUpAndClick = R"(
  side.onMouseUp = function(v) note('side up') end
  side.onMouseClick = function(v) note('side click') end
)";

TEST_F(PointerBindTest, TapsReachWorldObjectsButNotThroughTheUi) {
  struct Case {
    const char* name;
    std::string script;
    std::vector<PointerEvent> events;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"a tap on the button over the cube presses only the button", kAllPointerCallbacks,
       {downOnButton, {Type::Move, {650, 360}}, upOnButton}, "button"},
      {"a drag that starts on the button stays off the cube after leaving the button", kAllPointerCallbacks,
       {downOnButton, {Type::Move, {640, 250}}, upOnCube}, ""},
      {"a tap on the cube beside the button, z = 0", kAllPointerCallbacks,
       {downOnCube, {Type::Move, {641, 251}}, upOnCube}, "down 640,250,0 drag 641,251,0 up 640,250,0 click 640,250,0"},
      {"a drag from the cube over the button still drags", kAllPointerCallbacks,
       {downOnCube, {Type::Move, {640, 360}}, upOnButton}, "down 640,250,0 drag 640,360,0 up 650,360,0 click 650,360,0"},
      {"only up and click: they follow flagOnUI, false at start", kSideUpAndClick, {downOnSide, upOnSide},
       "side up side click"},
      {"only up and click: after a press on the button over the cube the flag is true",
       std::string(kAllPointerCallbacks) + kSideUpAndClick,
       {downOnButton, upOnButton, downOnSide, upOnSide}, "button"},
      {"a RawGraphic over the whole canvas is UI too",
       std::string(kAllPointerCallbacks) + R"(
         local veil = GameObject.New('Veil')
         veil.transform:SetParent(GameObject.Find('Canvas').transform)
         veil:AddComponent(typeof(RectTransform)).sizeDelta = Vector2.New(1280, 720)
         veil:AddComponent(typeof(RawGraphic))
       )",
       {downOnCube, upOnCube}, ""},
      {"the same with raycastTarget off lets the tap through",
       std::string(kAllPointerCallbacks) + R"(
         local veil = GameObject.New('Veil')
         veil.transform:SetParent(GameObject.Find('Canvas').transform)
         veil:AddComponent(typeof(RectTransform)).sizeDelta = Vector2.New(1280, 720)
         veil:AddComponent(typeof(Image)).raycastTarget = false
       )",
       {downOnCube, upOnCube}, "down 640,250,0 up 640,250,0 click 640,250,0"},
      {"no onMouseDown: a press on the button leaves the flag as it was (false)",
       "cube.onMouseUp = function(v) note('up') end", {downOnButton, upOnButton}, "up button"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    addEventSystem();
    addCanvas();
    run(c.script);
    play(c.events);
    EXPECT_EQ(log(), c.expected);
  }
}

TEST_F(PointerBindTest, AddAppendsEntriesCalledInOrderAndRemoveEmptiesThem) {
  addEventSystem();
  addCanvas();
  run(R"(
    local button = GameObject.Find('Canvas/Button')
    hadEventer = button:GetComponent(typeof(Eventer)) ~= nil
    Eventer.remove(button.transform)            -- no Eventer there: nothing happens
    stillNone = button:GetComponent(typeof(Eventer)) == nil
    local b = button:GetComponent(typeof(Button))
    Eventer.add(b, 4, function(d) note('first ' .. d.clickCount) end)
    Eventer.add(b, 4, function(d) note('second ' .. d.pressPosition.x) end)
    Eventer.add(b, 2, function(d) note('down') end)
    Eventer.add(b, 99, function(d) note('never') end)
    added = button:GetComponent(typeof(Eventer)) ~= nil
  )");
  EXPECT_EQ(global("hadEventer"), "false");
  EXPECT_EQ(global("stillNone"), "true");
  EXPECT_EQ(global("added"), "true");
  play({downOnButton, upOnButton});
  // The Button component comes before the Eventer that add put on its object.
  EXPECT_EQ(log(), "down button first 1 second 640");
  run(R"(
    log = {}
    Eventer.remove(GameObject.Find('Canvas/Button'):GetComponent(typeof(Button)))
  )");
  play({downOnButton, upOnButton});
  EXPECT_EQ(log(), "button");
}

TEST_F(PointerBindTest, AddAndRemoveRefuseWhatIsNoLiveComponent) {
  auto gone = engine->createObject("Gone").AddComponent<BoxCollider>();
  run("dead = GameObject.Find('Gone'):GetComponent(typeof(BoxCollider))");
  engine->destroyImmediate(*gone);
  struct Case {
    const char* code;
    const char* error;
  };
  const Case cases[] = {
      {"Eventer.add(nil, 4, function() end)", "bad argument #1 to 'add' (component expected, got nil)"},
      {"Eventer.add(GameObject.Find('Cube'), 4, function() end)", "(component expected, got GameObject)"},
      {"Eventer.add(dead, 4, function() end)", "(component expected, got destroyed BoxCollider)"},
      {"Eventer.add(cube, 4, 'not a function')", "bad argument #3 to 'add'"},
      {"Eventer.remove(42)", "bad argument #1 to 'remove' (component expected, got number)"},
  };
  for (const Case& c : cases) EXPECT_NE(errorOf(c.code).find(c.error), std::string::npos) << c.code << ": " << errorOf(c.code);
}

TEST_F(PointerBindTest, AMissingEventSystemOrCanvasEndsThePressWithALoggedError) {
  struct Case {
    bool eventSystem;
    bool canvas;
    const char* error;
  };
  const Case cases[] = {
      {false, true, "Eventer.OnMouseDown failed: Eventer: the scene has no active object \"EventSystem\" with an EventSystem"},
      {true, false, "Eventer.OnMouseDown failed: Eventer: the scene has no active object \"Canvas\" with a GraphicRaycaster"},
  };
  for (const Case& c : cases) {
    fresh();
    gh::LogCapture captured;
    if (c.eventSystem) addEventSystem();
    if (c.canvas) addCanvas();
    run(kAllPointerCallbacks);
    play({downOnCube, upOnCube});
    EXPECT_TRUE(captured.contains(gh::LogType::Exception, c.error)) << c.error;
    EXPECT_EQ(log(), "up 640,250,0 click 640,250,0") << "no down; up and click read the flag (false)";
    // Once the scene has both, the next press is tested and handled.
    if (!c.eventSystem) addEventSystem();
    if (!c.canvas) addCanvas();
    run("log = {}");
    play({downOnCube, upOnCube});
    EXPECT_EQ(log(), "down 640,250,0 up 640,250,0 click 640,250,0");
  }
}

TEST_F(PointerBindTest, CollisionsReachTheScriptWithTheOtherColliderAndTheContact) {
  GameObject& ball = engine->createObject("Ball");
  ball.transform().setLocalPosition({-3, 0, 0});
  ball.AddComponent<SphereCollider>();
  auto body = ball.AddComponent<Rigidbody>();
  body->useGravity = false;
  body->velocity = {25, 0, 0};  // half a unit a tick
  run(R"(
    cube.onCollisionEnter = function(c)
      note('enter ' .. c.gameObject.name .. ' ' .. tostring(c.collider.radius) .. ' ' .. c.point.x)
    end
    cube.onCollisionStay = function(c) stays = (stays or 0) + 1 end
    cube.onCollisionExit = function(c) note('exit ' .. c.gameObject.name) end
  )");
  for (int i = 0; i < 20; ++i) engine->step(0.02);
  // The cube spans x -2..2; the ball touches from x = -2.5 (tick 1) to 2.5 (tick 11).
  EXPECT_EQ(log(), "enter Ball 0.5 -2 exit Ball");
  EXPECT_EQ(global("stays"), "10");
}

}  // namespace
