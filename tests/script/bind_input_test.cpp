// Input, Camera and SystemInfo from scripts, on the manual clock.
#include <gtest/gtest.h>

#include "ScriptBindTest.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Device.h"
#include "platform/engine/Engine.h"

namespace {

using gh::engine::PointerEvent;

class InputBindTest : public gh::script::testing::ScriptBindTest {
 protected:
  gh::engine::Engine engine;
};

TEST_F(InputBindTest, PointerPolledFrameByFrame) {
  // Packs one frame's input into one string: position, button 0 held, pressed and released, any
  // other button or key, and the number of touches. With one touch, its finger, phase, position
  // and movement follow.
  run(R"(
    function poll()
      local p = Input.mousePosition
      local s = string.format('%g,%g %s%s%s%s %d', p.x, p.y, tostring(Input.GetMouseButton(0)),
        tostring(Input.GetMouseButtonDown(0)), tostring(Input.GetMouseButtonUp(0)),
        tostring(Input.GetMouseButton(1) or Input.GetKey('space') or Input.GetKey(32)), Input.touchCount)
      if Input.touchCount == 1 then
        local t = Input.GetTouch(0)
        s = s .. string.format(' %d %d %g,%g %g,%g', t.fingerId, t.phase, t.position.x, t.position.y,
          t.deltaPosition.x, t.deltaPosition.y)
      end
      return s
    end
  )");
  struct Frame {
    std::vector<PointerEvent> events;
    const char* polled;
  };
  using T = PointerEvent::Type;
  // The rows depend on each other, since position and button carry over from frame to frame.
  // Moving from 100,200 to 110,190 gives a delta of 10,-10. The phase is 0 when pressed, 1 when
  // moved, 2 when still and 3 when released. The touch is still counted in the frame of its
  // release and is gone in the next.
  const Frame frames[] = {
      {{}, "0,0 falsefalsefalsefalse 0"},
      {{{T::Down, {100, 200}}}, "100,200 truetruefalsefalse 1 0 0 100,200 0,0"},
      {{{T::Move, {110, 190}}}, "110,190 truefalsefalsefalse 1 0 1 110,190 10,-10"},
      {{}, "110,190 truefalsefalsefalse 1 0 2 110,190 0,0"},
      {{{T::Up, {112, 190}}}, "112,190 falsefalsetruefalse 1 0 3 112,190 2,0"},
      {{}, "112,190 falsefalsefalsefalse 0"},
      {{{T::Move, {5, 6}}}, "5,6 falsefalsefalsefalse 0"},  // hovering
      {{{T::Down, {7, 8}}, {T::Up, {7, 8}}}, "7,8 truetruetruefalse 1 0 3 7,8 0,0"},  // a tap within one frame
  };
  for (const Frame& f : frames) {
    // Events are queued for the frame that the next step will run, one past the current count.
    for (const PointerEvent& e : f.events) engine.input.queue(engine.frameCount() + 1, e);
    engine.step(0.02);
    run("polled = poll()");
    EXPECT_EQ(global("polled"), f.polled) << "frame " << engine.frameCount();
  }
  engine.step(0.02);  // the tap is over: no touch
  struct Case {
    const char* code;
    const char* expected;
  };
  // An index is checked against the touches of the current frame, which has none. GetKey takes
  // either a name or a number, so a wrong type is reported as no matching form and not as a bad
  // argument.
  for (const Case& c : {Case{"Input.GetTouch(0)", "bad argument #1 to 'GetTouch' (index 0 is out of range (0 touches))"},
                        Case{"Input.GetTouch(-1)", "index -1 is out of range"},
                        Case{"Input.GetTouch('0')", "bad argument #1 to 'GetTouch' (number expected, got string)"},
                        Case{"Input.GetMouseButton(nil)", "bad argument #1 to 'GetMouseButton' (number expected, got nil)"},
                        Case{"Input.GetKey({})", "no form of 'GetKey' takes (table)"},
                        Case{"Input.mousePosition = Vector3.New()", "'Input.mousePosition' cannot be set"}}) {
    const std::string message = errorOf(c.code);
    EXPECT_NE(message.find(c.expected), std::string::npos) << c.code << " -> " << message;
  }
  engine.step(0.02);  // and the frames go on
  // Eight frames from the table, one to end the tap and one after the errors.
  EXPECT_EQ(engine.frameCount(), 10);
}

TEST_F(InputBindTest, MainCameraIsTheFirstEnabledOneOnAnActiveObject) {
  run("none = tostring(Camera.main)");
  EXPECT_EQ(global("none"), "nil");
  // The first two cameras must be passed over, one because it is disabled itself and the other
  // because its parent is inactive. Of the two that remain, the one made first wins, so Later must
  // not be chosen.
  engine.createObject("Off").AddComponent<gh::engine::Camera>()->setEnabled(false);
  engine.createObject("Hidden/Cam").AddComponent<gh::engine::Camera>();
  engine.find("Hidden")->SetActive(false);
  auto second = engine.createObject("World/Eye").AddComponent<gh::engine::Camera>();
  engine.createObject("Later").AddComponent<gh::engine::Camera>();
  run("name = Camera.main.gameObject.name");
  EXPECT_EQ(global("name"), "Eye");
  EXPECT_EQ(gh::engine::Camera::main(engine), second.get());
}

TEST_F(InputBindTest, ScreenPointsIntoTheWorld) {
  // The 4:3 shape matters below: half the width of the view is 4/3 of half its height.
  engine.screen.width = 800;
  engine.screen.height = 600;
  engine.createObject("Cam").AddComponent<gh::engine::Camera>();
  // Results are compared as text with three decimals, which hides small rounding differences. The
  // camera is moved back to z = -10, so a point at distance 10 lies at z = 0.
  run(R"(
    cam = Camera.main
    cam.transform.position = Vector3.New(0, 0, -10)
    function v(p) return string.format('%.3f %.3f %.3f', p.x, p.y, p.z) end
    function world(x, y, z) return v(cam:ScreenToWorldPoint(Vector3.New(x, y, z))) end
    function ray(x, y) local r = cam:ScreenPointToRay(Vector3.New(x, y, 0)); return v(r.origin) .. ' / ' .. v(r.direction) end
  )");
  struct Case {
    const char* setup;
    const char* query;
    const char* expected;
  };
  // A case with an empty setup keeps the camera as the case before left it, so the order matters.
  // With 90 degrees, the corner at distance 10 is 10 up and 10 * 4/3 = 13.333 across. A ray starts
  // 0.3 in front of the camera, at z = -9.7, where the corner is 0.4 across and 0.3 up. Its
  // direction is (4/3, 1, 1) divided by its length 1.944, giving 0.686, 0.514, 0.514. In the
  // orthographic view all rays point straight ahead and only their origins differ.
  const Case cases[] = {
      // Perspective, 90 degrees of view: at distance d the view is 2d high.
      {"cam.fieldOfView = 90", "world(400, 300, 10)", "0.000 0.000 0.000"},
      {"", "world(800, 600, 10)", "13.333 10.000 0.000"},
      {"", "world(0, 300, 5)", "-6.667 0.000 -5.000"},
      {"", "world(400, 300, 0)", "0.000 0.000 -10.000"},
      {"", "ray(400, 300)", "0.000 0.000 -9.700 / 0.000 0.000 1.000"},
      {"", "ray(800, 600)", "0.400 0.300 -9.700 / 0.686 0.514 0.514"},
      {"cam.fieldOfView = 60", "world(400, 600, 1)", "0.000 0.577 -9.000"},
      // Orthographic: orthographicSize is half the view's height.
      {"cam.orthographic = true; cam.orthographicSize = 5", "world(800, 600, 1)", "6.667 5.000 -9.000"},
      {"", "world(400, 300, 3)", "0.000 0.000 -7.000"},
      {"", "ray(0, 0)", "-6.667 -5.000 -9.700 / 0.000 0.000 1.000"},
      // Turned to look along +x: forward is +x, right is -z.
      {"cam.transform.position = Vector3.New(0, 0, 0); cam.transform.eulerAngles = Vector3.New(0, 90, 0)",
       "world(400, 300, 4)", "4.000 0.000 0.000"},
      {"", "world(800, 300, 4)", "4.000 0.000 -6.667"},
      {"", "ray(400, 300)", "0.300 0.000 0.000 / 1.000 0.000 0.000"},
      {"cam.orthographic = false; cam.fieldOfView = 90", "ray(400, 300)", "0.300 0.000 0.000 / 1.000 0.000 0.000"},
  };
  for (const Case& c : cases) {
    run(c.setup);
    run(std::string("got = ") + c.query);
    EXPECT_EQ(global("got"), c.expected) << c.setup << " | " << c.query;
  }
  // The ray scales its direction to length 1, so (0, 0, 2) becomes (0, 0, 1) and GetPoint(4) goes
  // 4 units along, from z = 3 to 7, and not 8.
  run(R"(
    local r = Ray.New(Vector3.New(1, 2, 3), Vector3.New(0, 0, 2))
    point = v(r:GetPoint(4)) .. ' / ' .. v(r.direction)
  )");
  EXPECT_EQ(global("point"), "1.000 2.000 7.000 / 0.000 0.000 1.000");
  struct Error {
    const char* code;
    const char* expected;
  };
  // A zero direction cannot be scaled to length 1 and is refused when the ray is made. Taking the
  // method off the camera and calling it with a Ray shows that argument 1 is checked too.
  for (const Error& e : {Error{"cam:ScreenToWorldPoint(Vector2.New(1, 2))", "bad argument #2 to 'ScreenToWorldPoint' (Vector3 expected, got Vector2)"},
                         Error{"cam:ScreenPointToRay(nil)", "bad argument #2 to 'ScreenPointToRay' (Vector3 expected, got nil)"},
                         Error{"local f = cam.ScreenToWorldPoint; f(Ray.New(Vector3.New(), Vector3.one), Vector3.New())",
                               "bad argument #1 to 'ScreenToWorldPoint' (Camera expected, got Ray)"},
                         Error{"Ray.New(Vector3.New(), Vector3.New())", "bad argument #2 to 'New' (direction is the zero vector)"},
                         Error{"Ray.New(Vector3.New(), Vector3.one):GetPoint('far')", "bad argument #2 to 'GetPoint' (number expected, got string)"}}) {
    const std::string message = errorOf(e.code);
    EXPECT_NE(message.find(e.expected), std::string::npos) << e.code << " -> " << message;
  }
  // The script's cam outlives its object. After the frame ends it raises an error that names the
  // Camera, and with no other camera in the scene Camera.main is nil again.
  run("GameObject.Destroy(cam.gameObject)");
  engine.step(0.02);
  const std::string gone = errorOf("cam:ScreenToWorldPoint(Vector3.New())");
  EXPECT_NE(gone.find("bad argument #1 to 'ScreenToWorldPoint' (the Camera has been destroyed)"), std::string::npos) << gone;
  run("after = tostring(Camera.main)");
  EXPECT_EQ(global("after"), "nil");
}

TEST_F(InputBindTest, SystemInfoReadsTheDeviceFacts) {
  // The expected values are read from the device facts at run time, so the test does not depend on
  // the machine it runs on. Only supportsShadows is compared with a fixed value, false.
  const gh::engine::SystemInfo system = gh::engine::DeviceFacts().system();
  const gh::engine::GraphicsInfo graphics = gh::engine::DeviceFacts().graphics();
  run(R"(
    facts = SystemInfo.deviceModel .. '|' .. SystemInfo.operatingSystem .. '|' .. SystemInfo.processorCount .. '|' ..
      SystemInfo.systemMemorySize .. '|' .. SystemInfo.graphicsDeviceName .. '|' .. SystemInfo.maxTextureSize .. '|' ..
      tostring(SystemInfo.supportsShadows) .. '|' .. SystemInfo.batteryStatus
  )");
  EXPECT_EQ(global("facts"), system.deviceModel + "|" + system.operatingSystem + "|" +
                                 std::to_string(system.processorCount) + "|" + std::to_string(system.systemMemorySize) +
                                 "|" + graphics.graphicsDeviceName + "|" + std::to_string(graphics.maxTextureSize) +
                                 "|false|" + system.batteryStatus);
  EXPECT_NE(errorOf("SystemInfo.deviceModel = 'x'").find("'SystemInfo.deviceModel' cannot be set"), std::string::npos);
}

}  // namespace
