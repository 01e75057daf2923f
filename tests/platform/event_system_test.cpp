/*
 * Feeds scripted pointer input into a 1280x720 scene and checks which objects are told what, and
 * in which order. Scene::play queues one pointer event a frame and steps the engine; the event
 * system picks the object under the pointer, and the Recorder components append what reaches them
 * to the shared Scene::log, which is compared with a full expected list. Where order is not the
 * question, tests read the pointer state, the recorder's click count or what a listener collected.
 * Every test builds its own Scene, so hover, selection and click history start fresh.
 */
#include "platform/engine/EventSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Log.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GraphicRaycaster.h"
#include "platform/engine/RectTransform.h"

namespace {

using namespace gh::engine;
using Type = PointerEvent::Type;

// Writes "<object>.<event>" for every event kind it is sent.
class Recorder : public Component, public EventHandler {
 public:
  // Only a reference is kept, so the log must outlive the last event sent. Several recorders write
  // to the same log, which is what makes the order across objects visible.
  explicit Recorder(std::vector<std::string>& log) : log_(log) {}
  // Accepting every kind means that an event for this object, or for a child without a handler,
  // stops here.
  bool handlesEvent(EventTriggerType) const override { return true; }
  void OnEvent(EventTriggerType type, const std::shared_ptr<PointerEventData>& data) override {
    if (type == EventTriggerType::UpdateSelected) return;  // every frame; not what these tests look at
    log_.push_back(gameObject().name() + "." + eventTriggerTypeName(type));
    // Read for every recorded kind, Select and Submit included, so data must not be null past the
    // check above. After a tap the value left is the one sent with PointerClick.
    lastClickCount = data->clickCount;
  }
  int lastClickCount = 0;

 private:
  std::vector<std::string>& log_;
};

// A 1280x720 canvas; "A" covers x 100..300, y 100..300, "B" x 980..1180 at
// the same height. Both record their events.
struct Scene {
  // Must stay ahead of canvas, whose initialiser already uses it; members are initialised in
  // declaration order.
  Engine engine;
  std::vector<std::string> log;
  GameObject& canvas = engine.createObject("Canvas");
  GameObject* a = nullptr;
  GameObject* b = nullptr;

  Scene() {
    engine.createObject("EventSystem").AddComponent<EventSystem>();
    canvas.AddComponent<Canvas>();
    canvas.AddComponent<GraphicRaycaster>();
    // Offsets run from the canvas centre to the widget's centre: 640 - 440 = 200 and 360 - 160 =
    // 200, so a press at (200, 200) hits the middle of A.
    a = &widget(canvas, "A", {-440, -160}, {200, 200});
    b = &widget(canvas, "B", {440, -160}, {200, 200});
  }
  // Builds a child with a rectangle and an Image for the raycast to hit. A widget added later to
  // the same parent lies in front of earlier ones. Without a Recorder the events go to an
  // ancestor's handler or to a component the test adds itself.
  GameObject& widget(GameObject& parent, std::string name, Vector2 at, Vector2 size, bool recorded = true) {
    GameObject& o = parent.addChild(std::move(name));
    auto rt = o.AddComponent<RectTransform>();
    rt->anchoredPosition = at;
    rt->sizeDelta = size;
    o.AddComponent<Image>();
    if (recorded) o.AddComponent<Recorder>(log);
    return o;
  }
  // One event a frame, 0.1 s apart.
  void play(const std::vector<PointerEvent>& events) {
    for (const PointerEvent& e : events) {
      // Tagged with the number of the frame that the next step runs, so each step handles exactly
      // one event.
      engine.input.queue(engine.frameCount() + 1, e);
      engine.step(0.1);
    }
  }
};

const PointerEvent downA{Type::Down, {200, 200}}, upA{Type::Up, {200, 200}};
const PointerEvent downB{Type::Down, {1000, 200}}, upB{Type::Up, {1000, 200}};
// Both widgets end at y = 300, so a pointer at y = 600 is over neither.
const PointerEvent downNothing{Type::Down, {640, 600}}, upNothing{Type::Up, {640, 600}};

TEST(EventSystem, PointerSequencesReachTheHandlersInOrder) {
  struct Case {
    const char* name;
    std::vector<PointerEvent> events;
    std::vector<std::string> expected;
  };
  // Hover is settled first: Exit and Enter come before whatever the press, drag or release sends.
  // A move of (5, 5) is about 7 px and starts no drag, while 20 px sends BeginDrag and Drag in the
  // same frame. A release sends PointerUp, then PointerClick or Drop, then EndDrag. Jumping from A
  // to B in the release itself begins no drag, so that case ends without a Drop.
  const std::vector<Case> cases = {
      {"tap",
       {downA, upA},
       {"A.PointerEnter", "A.Select", "A.PointerDown", "A.InitializePotentialDrag", "A.PointerUp", "A.PointerClick"}},
      {"a move under the drag threshold is no drag",
       {downA, {Type::Move, {205, 205}}, upA},
       {"A.PointerEnter", "A.Select", "A.PointerDown", "A.InitializePotentialDrag", "A.PointerUp", "A.PointerClick"}},
      {"drag inside the pressed object still clicks",
       {downA, {Type::Move, {220, 200}}, {Type::Move, {240, 200}}, {Type::Up, {240, 200}}},
       {"A.PointerEnter", "A.Select", "A.PointerDown", "A.InitializePotentialDrag", "A.BeginDrag", "A.Drag",
        "A.Drag", "A.PointerUp", "A.PointerClick", "A.EndDrag"}},
      {"drag from A dropped on B",
       {downA, {Type::Move, {600, 200}}, {Type::Move, {1000, 200}}, upB},
       {"A.PointerEnter", "A.Select", "A.PointerDown", "A.InitializePotentialDrag", "A.PointerExit", "A.BeginDrag",
        "A.Drag", "B.PointerEnter", "A.Drag", "A.PointerUp", "B.Drop", "A.EndDrag"}},
      {"press on A, release on B: no click",
       {downA, upB},
       {"A.PointerEnter", "A.Select", "A.PointerDown", "A.InitializePotentialDrag", "A.PointerExit", "B.PointerEnter",
        "A.PointerUp"}},
      {"a second press moves the selection",
       {downA, upA, downB},
       {"A.PointerEnter", "A.Select", "A.PointerDown", "A.InitializePotentialDrag", "A.PointerUp", "A.PointerClick",
        "A.PointerExit", "B.PointerEnter", "A.Deselect", "B.Select", "B.PointerDown", "B.InitializePotentialDrag"}},
      {"a press on nothing deselects",
       {downA, upA, downNothing, upNothing},
       {"A.PointerEnter", "A.Select", "A.PointerDown", "A.InitializePotentialDrag", "A.PointerUp", "A.PointerClick",
        "A.PointerExit", "A.Deselect"}},
      {"hovering without a press",
       {{Type::Move, {200, 200}}, {Type::Move, {210, 210}}, {Type::Move, {640, 600}}},
       {"A.PointerEnter", "A.PointerExit"}},
  };
  for (const Case& c : cases) {
    // Rebuilt for each case, because a selection or hover left from the last one would change the
    // events, for example by leaving out A.Select.
    Scene scene;
    scene.play(c.events);
    EXPECT_EQ(scene.log, c.expected) << c.name;
  }
}

TEST(EventSystem, SelectionGetsSubmitCancelMoveAndScrollGoesUnderThePointer) {
  Scene scene;
  scene.play({downA, upA});
  // The tap only serves to select A; its own events are not under test here.
  scene.log.clear();
  auto system = EventSystem::find(scene.engine);
  ASSERT_TRUE(system);
  EXPECT_EQ(system->currentSelectedGameObject(), scene.a);
  // These three calls act at once, without a frame, and go to the selected object wherever the
  // pointer is.
  system->submit();
  system->cancel();
  system->move({1, 0});
  // Hovering over B does not select it. A stays selected, yet the scroll that follows goes to B.
  scene.play({{Type::Move, {1000, 200}}});
  system->scroll({0, 3});
  EXPECT_EQ(scene.log, (std::vector<std::string>{"A.Submit", "A.Cancel", "A.Move", "A.PointerExit", "B.PointerEnter",
                                                  "B.Scroll"}));
}

TEST(EventSystem, QuickTapsCountClicks) {
  Scene scene;
  auto recorder = scene.a->GetComponent<Recorder>();
  scene.play({downA, upA, downA, upA});  // 0.2 s between the presses
  EXPECT_EQ(recorder->lastClickCount, 2);
  // The next press comes 0.1 + 0.5 + 0.1 = 0.7 s after the previous one, too late to continue the
  // series, so the count starts again at 1.
  scene.engine.step(0.5);
  scene.play({downA, upA});
  EXPECT_EQ(recorder->lastClickCount, 1);
}

TEST(EventSystem, TheFrontmostLiveRaycastTargetTakesThePress) {
  // "Back" then "Front" over the same square, so Front is drawn on top;
  // each case changes the scene before a press at the square's middle.
  struct Case {
    const char* name;
    // The lambdas below capture nothing, so they convert to a plain function pointer and can
    // change only the two objects passed in.
    void (*change)(GameObject& back, GameObject& front);
    const char* pressed;  // nullptr: nothing
  };
  const Case cases[] = {
      {"the later sibling is in front", [](GameObject&, GameObject&) {}, "Front"},
      {"not a raycast target", [](GameObject&, GameObject& f) { f.GetComponent<Image>()->raycastTarget = false; }, "Back"},
      {"inactive", [](GameObject&, GameObject& f) { f.SetActive(false); }, "Back"},
      {"graphic disabled", [](GameObject&, GameObject& f) { f.GetComponent<Image>()->setEnabled(false); }, "Back"},
      {"a child drawn over its parent", [](GameObject& b, GameObject& f) { f.setParent(&b); }, "Front"},
      {"neither hit", [](GameObject& b, GameObject& f) {
         b.SetActive(false);
         f.SetActive(false);
       }, nullptr},
  };
  for (const Case& c : cases) {
    Scene scene;
    GameObject& back = scene.widget(scene.canvas, "Back", {0, 0}, {100, 100});
    GameObject& front = scene.widget(scene.canvas, "Front", {0, 0}, {100, 100});
    c.change(back, front);
    // No Up follows, so pointerPress still names the pressed object when it is read below.
    scene.play({{Type::Down, {640, 360}}});
    auto system = EventSystem::find(scene.engine);
    GameObject* got = system->pointer()->pointerPress.get();
    // A miss is turned into the word "nothing" on both sides, so that no string is built from a
    // null pointer.
    EXPECT_EQ(got ? got->name() : "nothing", c.pressed ? c.pressed : "nothing") << c.name;
  }
}

TEST(EventSystem, AHandlerAboveTheHitGraphicTakesTheEvent) {
  Scene scene;
  GameObject& panel = scene.canvas.addChild("Panel");
  // Panel has a handler but no graphic, and Icon has a graphic but no handler. The raycast can
  // only hit Icon, and each event then climbs to Panel.
  panel.AddComponent<Recorder>(scene.log);
  scene.widget(panel, "Icon", {0, 0}, {100, 100}, /*recorded=*/false);
  scene.play({{Type::Down, {640, 360}}, {Type::Up, {640, 360}}});
  EXPECT_EQ(scene.log, (std::vector<std::string>{"Panel.PointerEnter", "Panel.Select", "Panel.PointerDown",
                                                  "Panel.InitializePotentialDrag", "Panel.PointerUp",
                                                  "Panel.PointerClick"}));
}

TEST(EventSystem, RaycastResultsComeFrontFirstAcrossCanvases) {
  Scene scene;
  GameObject& over = scene.engine.createObject("Overlay");
  // The sorting order outranks creation order within a canvas: Top comes before A2, although A2 is
  // created later.
  over.AddComponent<Canvas>()->sortingOrder = 5;
  over.AddComponent<GraphicRaycaster>();
  scene.widget(over, "Top", {-440, -160}, {50, 50});
  // Shares its centre with A and is a later sibling, so it is listed before A.
  scene.widget(scene.canvas, "A2", {-440, -160}, {50, 50});
  PointerEventData at;
  at.position = {200, 200};
  std::vector<RaycastResult> results;
  // Called directly, with no frame stepped and no pointer event queued; only the position in the
  // event data is filled in.
  EventSystem::find(scene.engine)->RaycastAll(at, results);
  std::vector<std::string> names;
  for (const auto& r : results) names.push_back(r.gameObject.get()->name());
  EXPECT_EQ(names, (std::vector<std::string>{"Top", "A2", "A"}));
}

TEST(EventSystem, TriggerEntriesRunInListOrderForTheirKindOnly) {
  Scene scene;
  GameObject& target = scene.widget(scene.canvas, "Target", {0, 0}, {100, 100}, /*recorded=*/false);
  auto trigger = target.AddComponent<EventTrigger>();
  std::vector<std::string> calls;
  // The first element is spelled out as std::pair so that the list's type can be deduced. The
  // entries with 2 run on the press and the one with 4 on the click, which stands between them to
  // show that list order counts only within a kind.
  for (auto [id, name] : {std::pair{2, "down 1"}, {4, "click"}, {2, "down 2"}}) {
    auto entry = std::make_shared<EventTrigger::Entry>();
    entry->eventID = id;
    std::string label = name;
    entry->callback->AddListener([&calls, label](std::shared_ptr<PointerEventData> d) {
      // The press position is used, so the number proves that the event's data reached the
      // listener.
      calls.push_back(label + " at " + std::to_string(static_cast<int>(d->pressPosition.x)));
    });
    trigger->triggers.push_back(entry);
  }
  scene.play({{Type::Down, {640, 360}}});
  EXPECT_EQ(calls, (std::vector<std::string>{"down 1 at 640", "down 2 at 640"}));
  scene.play({{Type::Up, {640, 360}}});
  EXPECT_EQ(calls.back(), "click at 640");
}

// The listener throws on each click, and the second tap must still reach it: a failing handler is
// logged and does not stop the engine.
TEST(EventSystem, AButtonUnderATapIsPressedAndAFailingHandlerIsLogged) {
  // Created before the scene, so that it is already capturing when the handler fails.
  gh::LogCapture log;
  Scene scene;
  GameObject& button = scene.widget(scene.canvas, "Button", {0, 0}, {100, 100}, /*recorded=*/false);
  int presses = 0;
  button.AddComponent<Button>()->onClick->AddListener([&] {
    ++presses;
    throw std::runtime_error("boom");
  });
  scene.play({{Type::Down, {640, 360}}, {Type::Up, {640, 360}}, {Type::Down, {640, 360}}, {Type::Up, {640, 360}}});
  EXPECT_EQ(presses, 2);
  EXPECT_TRUE(log.contains(gh::LogType::Exception, "Button.OnPointerClick failed: boom"));
}

}  // namespace
