/*
 * Builds small worlds and checks what the physics reports: ray hits, mouse messages and collision
 * messages. Each body gets a collider and a listener, and the listeners of a world append to one
 * log, so the order of messages across objects can be compared. Time only moves when a test steps
 * the engine, and a pointer event has to be queued for a coming frame before the step that handles
 * it.
 */
#include "platform/engine/Physics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Log.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"

namespace {

using namespace gh::engine;
using Type = PointerEvent::Type;

// Writes "<object>.<message> <other>" for what the physics sends it.
class Listener : public Component, public PhysicsMessages {
 public:
  explicit Listener(std::vector<std::string>& log) : log_(log) {}
  void OnMouseDown() override { note("OnMouseDown"); }
  void OnMouseDrag() override { note("OnMouseDrag"); }
  void OnMouseUp() override { note("OnMouseUp"); }
  void OnMouseUpAsButton() override { note("OnMouseUpAsButton"); }
  void OnCollisionEnter(const std::shared_ptr<Collision>& c) override { collided("Enter", c); }
  void OnCollisionStay(const std::shared_ptr<Collision>& c) override { collided("Stay", c); }
  void OnCollisionExit(const std::shared_ptr<Collision>& c) override { collided("Exit", c); }
  std::shared_ptr<Collision> lastEnter;

 private:
  void note(const std::string& what) { log_.push_back(gameObject().name() + "." + what); }
  void collided(const std::string& what, const std::shared_ptr<Collision>& c) {
    // Kept so that a test can look at the contact after the step that reported it.
    if (what == "Enter") lastEnter = c;
    // Null when the other collider has been destroyed, which the log shows as "-".
    GameObject* other = c->gameObject();
    log_.push_back(gameObject().name() + "." + what + " " + (other ? other->name() : "-"));
  }
  std::vector<std::string>& log_;
};

struct World {
  Engine engine;
  std::vector<std::string> log;
  // A camera 10 units in front of the origin, looking down +z.
  Camera& camera = *engine.createObject("Camera").AddComponent<Camera>();
  World() { camera.gameObject().transform().setLocalPosition({0, 0, -10}); }

  // Makes an object with a collider of type C and a listener on this world's log. The engine owns
  // the object, so the reference is good only while the world lives.
  template <class C>
  GameObject& body(const std::string& name, Vector3 at) {
    GameObject& o = engine.createObject(name);
    o.transform().setLocalPosition(at);
    o.AddComponent<C>();
    o.AddComponent<Listener>(log);
    return o;
  }
  void play(const std::vector<PointerEvent>& events) {
    for (const PointerEvent& e : events) {
      // Aimed at the frame that the next step begins. One event per step puts press, move and
      // release into separate frames.
      engine.input.queue(engine.frameCount() + 1, e);
      engine.step(0.02);
    }
  }
};

TEST(Physics, TheCameraRayFindsTheNearestColliderUnderThePointer) {
  struct Case {
    const char* name;
    Vector2 screen;
    bool orthographic;
    const char* hit;  // nullptr: none
  };
  // Screen 1280x720: the middle looks at the origin. At 10 units, 60 degrees
  // of view span +-5.77 up and down, +-10.26 sideways.
  const Case cases[] = {
      {"middle: the near box, not the sphere behind it", {640, 360}, false, "Box"},
      {"right, over the sphere at x=6", {640 + 640 * 6.0f / 10.26f, 360}, false, "Sphere"},
      {"top corner: nothing", {0, 720}, false, nullptr},
      {"orthographic, x=4 of +-8.9: the side box", {640 + 640 * 4.0f / 8.89f, 360}, true, "Side"},
      {"orthographic, the middle", {640, 360}, true, "Box"},
  };
  // A new world for each case, so the camera mode does not carry over.
  for (const Case& c : cases) {
    World w;
    w.body<BoxCollider>("Box", {0, 0, 0});
    // Lies on the same line of sight as the box but 5 units further away, so the middle cases show
    // that the nearest hit wins.
    w.body<SphereCollider>("Far", {0, 0, 5});
    // For x=6 the case points at pixel 640 + 640 * 6 / 10.26, about 1014. In the orthographic case
    // x=4 gives 640 + 640 * 4 / 8.89, about 928.
    w.body<SphereCollider>("Sphere", {6, 0, 0}).GetComponent<SphereCollider>()->radius = 1;
    w.body<BoxCollider>("Side", {4, 0, 0});
    w.camera.orthographic = c.orthographic;
    const auto hit = w.engine.physics.colliderUnder(c.screen);
    EXPECT_EQ(hit ? hit->collider->gameObject().name() : "none", c.hit ? c.hit : "none") << c.name;
  }
}

TEST(Physics, ScaledAndOffsetShapesAreHitWhereTheyAre) {
  World w;
  GameObject& box = w.body<BoxCollider>("Box", {0, 0, 0});
  box.transform().setLocalScale({4, 1, 1});
  // The centre is in local units, so the scale applies to it too: 0.5 * 4 = 2, with a half width
  // of 2 on each side.
  box.GetComponent<BoxCollider>()->center = {0.5f, 0, 0};  // x from 0 to 4 in the world
  const Ray along{{-10, 0, 0}, {1, 0, 0}};
  const auto hit = w.engine.physics.Raycast(along, 100);
  ASSERT_TRUE(hit);
  // From x=-10 to the near face at x=0. The second ray passes at x=4.5, just beyond the far face
  // at 4.
  EXPECT_FLOAT_EQ(hit->distance, 10);
  EXPECT_FALSE(w.engine.physics.Raycast({{4.5f, 0, -10}, {0, 0, 1}}, 100));
  EXPECT_FALSE(w.engine.physics.Raycast(along, 9.5f)) << "beyond the distance";
}

TEST(Physics, MouseMessagesFollowThePressOnACollider) {
  const PointerEvent down{Type::Down, {640, 360}}, up{Type::Up, {640, 360}};
  const PointerEvent moveAway{Type::Move, {10, 10}}, upAway{Type::Up, {10, 10}};
  struct Case {
    const char* name;
    std::vector<PointerEvent> events;
    std::vector<std::string> expected;
  };
  // The press ties the messages to the collider under it. The box therefore still gets the drag
  // and the release after the pointer has left, but OnMouseUpAsButton needs the release to be over
  // it as well. A press on nothing ties nothing, even if the pointer then moves onto the box.
  const std::vector<Case> cases = {
      {"tap", {down, up}, {"Box.OnMouseDown", "Box.OnMouseUp", "Box.OnMouseUpAsButton"}},
      {"drag away and release", {down, moveAway, upAway}, {"Box.OnMouseDown", "Box.OnMouseDrag", "Box.OnMouseUp"}},
      {"press beside it", {{Type::Down, {10, 10}}, {Type::Move, {640, 360}}, up}, {}},
  };
  for (const Case& c : cases) {
    World w;
    w.body<BoxCollider>("Box", {0, 0, 0});
    w.play(c.events);
    EXPECT_EQ(w.log, c.expected) << c.name;
  }
}

TEST(Physics, AMovingBodyEntersStaysAndLeaves) {
  World w;
  // The sphere's radius of 0.5 and the box's half width of 0.5 make contact begin at a centre
  // distance of 1.
  GameObject& ball = w.body<SphereCollider>("Ball", {-2, 0, 0});
  auto body = ball.AddComponent<Rigidbody>();
  body->useGravity = false;
  body->velocity = {10, 0, 0};  // 0.2 a tick: touches the box from x=-1 to x=1
  w.body<BoxCollider>("Box", {0, 0, 0});
  for (int i = 0; i < 20; ++i) w.engine.step(0.02);
  // Ball centre at -2 + 0.2k: touching while -1 <= x <= 1, ticks 5 to 15.
  std::vector<std::string> expected = {"Ball.Enter Box", "Box.Enter Ball"};
  // Tick 5 enters, ticks 6 to 15 give ten rounds of Stay, and tick 16, with the ball at x=1.2,
  // exits. Both sides are told each time, the ball first.
  for (int i = 0; i < 10; ++i) {
    expected.push_back("Ball.Stay Box");
    expected.push_back("Box.Stay Ball");
  }
  expected.push_back("Ball.Exit Box");
  expected.push_back("Box.Exit Ball");
  EXPECT_EQ(w.log, expected);
  auto enter = ball.GetComponent<Listener>()->lastEnter;
  ASSERT_TRUE(enter);
  EXPECT_NEAR(enter->point.x, -0.5f, 1e-4);  // the box face nearest the ball
  // The normal points from the box towards the ball, which comes from the left.
  EXPECT_FLOAT_EQ(enter->normal.x, -1);
  // The collision handed to the ball names the other side's collider, not its own.
  EXPECT_EQ(enter->collider().get(), w.engine.find("Box")->GetComponent<BoxCollider>().get());
  EXPECT_FLOAT_EQ(enter->relativeVelocity.x, 10);
}

TEST(Physics, OnlyPairsWithABodyAndNoTriggerReport) {
  struct Case {
    const char* name;
    bool body;
    bool trigger;
    bool gravity;
  };
  const Case cases[] = {
      {"two still colliders without a body", false, false, false},
      {"a trigger", true, true, false},
  };
  for (const Case& c : cases) {
    World w;
    GameObject& a = w.body<SphereCollider>("A", {0, 0, 0});
    // Half a unit apart, the spheres overlap from the first step, so the silence cannot come from
    // distance.
    w.body<SphereCollider>("B", {0.5f, 0, 0});
    if (c.body) a.AddComponent<Rigidbody>()->useGravity = c.gravity;
    a.GetComponent<SphereCollider>()->isTrigger = c.trigger;
    for (int i = 0; i < 3; ++i) w.engine.step(0.02);
    EXPECT_TRUE(w.log.empty()) << c.name;
  }
}

TEST(Physics, GravityPullsABodyAndARemovedColliderEndsTheContact) {
  World w;
  GameObject& ball = w.body<SphereCollider>("Ball", {0, 0, 0});
  ball.AddComponent<Rigidbody>();
  // The floor's top is at -0.9 + 0.5 = -0.4 and the ball's bottom at -0.5, so they touch in the
  // first step.
  GameObject& floor = w.body<BoxCollider>("Floor", {0, -0.9f, 0});
  w.engine.step(0.02);
  // The velocity is updated before the position, so one step already moves the ball: -9.81 * 0.02
  // * 0.02, about -0.0039. The other order would leave it at 0.
  EXPECT_NEAR(ball.transform().position().y, -9.81f * 0.02f * 0.02f, 1e-6);
  EXPECT_EQ(w.log, (std::vector<std::string>{"Ball.Enter Floor", "Floor.Enter Ball"}));
  w.log.clear();
  w.engine.destroyImmediate(*floor.GetComponent<BoxCollider>());
  w.engine.step(0.02);
  // Only the remaining side hears of the end. The floor object still has its listener but gets no
  // message once its collider is gone.
  EXPECT_EQ(w.log, (std::vector<std::string>{"Ball.Exit -"}));
}

}  // namespace
