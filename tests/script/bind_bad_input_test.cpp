// Engine operations given wrong values from a frame's game code: each is a
// script error naming the operation and the argument, logged by the frame
// guard, and the frame goes on to the next call.
#include <gtest/gtest.h>

#include "ScriptBindTest.h"
#include "platform/Log.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/RectTransform.h"
#include "platform/engine/Ui.h"

namespace {

// The engine is a fixture member, so it exists before SetUp installs the bindings and is still
// there during TearDown. Scripts reach its objects through GameObject.Find and are never handed
// the engine.
class BadInputBindTest : public gh::script::testing::ScriptBindTest {
 protected:
  gh::engine::Engine engine;
};

TEST_F(BadInputBindTest, EveryKindOfWrongValueIsAScriptErrorAndTheFrameGoesOn) {
  // The slash paths are the names the script looks up below. Two separate objects are made to be
  // destroyed, one with a Camera and one with a RectTransform, so that live and dead receivers can
  // be compared in the same frame.
  engine.createObject("Canvas").AddComponent<gh::engine::Canvas>();
  engine.createObject("Canvas/T").AddComponent<gh::engine::Text>();
  engine.createObject("Canvas/I").AddComponent<gh::engine::Image>();
  engine.createObject("Canvas/R").AddComponent<gh::engine::RectTransform>();
  engine.createObject("Cam").AddComponent<gh::engine::Camera>();
  engine.createObject("Gone").AddComponent<gh::engine::Camera>();
  engine.createObject("Canvas/Gone").AddComponent<gh::engine::RectTransform>();
  // These variables are deliberately global: every case runs as a chunk of its own and could not
  // see locals from here. The script keeps its references to the destroyed objects, which is what
  // the cases marked destroyed use.
  run(R"(
    text = GameObject.Find('Canvas/T'):GetComponent(typeof(Text))
    image = GameObject.Find('Canvas/I'):GetComponent(typeof(Image))
    rt = GameObject.Find('Canvas/R'):GetComponent(typeof(RectTransform))
    cam = GameObject.Find('Cam'):GetComponent(typeof(Camera))
    gone = GameObject.Find('Gone')
    goneCam, goneTransform = gone:GetComponent(typeof(Camera)), gone.transform
    goneRt = GameObject.Find('Canvas/Gone'):GetComponent(typeof(RectTransform))
    GameObject.Destroy(gone)
    GameObject.Destroy(goneRt.gameObject)
  )");
  // A frame passes between the Destroy calls and the cases, which count on both objects being gone
  // by then.
  engine.step(0.02);

  struct Case {
    const char* kind;
    const char* code;
    // Compared as a substring, so the logged message may carry more text around it.
    const char* error;
  };
  // Argument numbers count the receiver: a property set or a method call reports its first value
  // as #2, while a static function such as Input.GetMouseButtonDown reports it as #1. A destroyed
  // receiver is therefore #1 itself. Lua's own library would convert between numbers and numeric
  // strings, but these operations must refuse both 5 for a string and '0' for a number.
  const Case cases[] = {
      {"nil", "text.text = nil", "bad argument #2 to 'text' (string expected, got nil)"},
      {"nil", "Input.GetMouseButtonDown(nil)", "bad argument #1 to 'GetMouseButtonDown' (number expected, got nil)"},
      {"nil", "cam:ScreenToWorldPoint(nil)", "bad argument #2 to 'ScreenToWorldPoint' (Vector3 expected, got nil)"},
      {"nil", "PlayerPrefs.SetInt(nil, 1)", "bad argument #1 to 'SetInt' (string expected, got nil)"},
      {"nil", "rt.sizeDelta = nil", "bad argument #2 to 'sizeDelta' (Vector2 expected, got nil)"},
      {"nil", "GameObject.Find('Canvas'):GetComponent(nil)", "bad argument #2 to 'GetComponent' (Type expected, got nil)"},
      {"wrong class", "image.sprite = Texture2D.New(1, 1)", "bad argument #2 to 'sprite' (Sprite expected, got Texture2D)"},
      {"wrong class", "cam:ScreenPointToRay(Vector2.New(1, 1))",
       "bad argument #2 to 'ScreenPointToRay' (Vector3 expected, got Vector2)"},
      {"wrong class", "rt.anchorMin = Color.New()", "bad argument #2 to 'anchorMin' (Vector2 expected, got Color)"},
      {"wrong class", "text.transform:SetParent(cam)", "no form of 'SetParent' takes (Transform, Camera)"},
      {"wrong class", "GameObject.Find('Canvas'):AddComponent(typeof(Color))",
       "bad argument #2 to 'AddComponent' ('Color' is not a component class)"},
      {"wrong class", "local get = text.GetComponent", "'Text' has no member 'GetComponent'"},
      {"destroyed", "goneCam:ScreenToWorldPoint(Vector3.New())",
       "bad argument #1 to 'ScreenToWorldPoint' (the Camera has been destroyed)"},
      {"destroyed", "goneCam.fieldOfView = 30", "bad argument #1 to 'fieldOfView' (the Camera has been destroyed)"},
      {"destroyed", "text.transform:SetParent(goneTransform)",
       "bad argument #2 to 'SetParent' (the Transform has been destroyed)"},
      {"destroyed", "local r = RectTransformUtility.RectangleContainsScreenPoint(goneRt, Vector2.New())",
       "bad argument #1 to 'RectangleContainsScreenPoint' (the RectTransform has been destroyed)"},
      {"destroyed", "local r = goneRt.rect", "bad argument #1 to 'rect' (the RectTransform has been destroyed)"},
      {"number for string", "text.text = 5", "bad argument #2 to 'text' (string expected, got number)"},
      {"number for string", "PlayerPrefs.SetString('k', 5)", "bad argument #2 to 'SetString' (string expected, got number)"},
      {"number for string", "GameObject.Find(5)", "bad argument #1 to 'Find' (string expected, got number)"},
      {"number for string", "PlayerPrefs.HasKey(1)", "bad argument #1 to 'HasKey' (string expected, got number)"},
      {"string for number", "Input.GetTouch('0')", "bad argument #1 to 'GetTouch' (number expected, got string)"},
      {"string for number", "text.fontSize = 'big'", "bad argument #2 to 'fontSize' (number expected, got string)"},
      {"out of range", "Input.GetTouch(3)", "bad argument #1 to 'GetTouch' (index 3 is out of range (0 touches))"},
      {"out of range", "text.transform:GetChild(9)", "GetChild: index 9 is out of range for 0 children"},
      {"out of range", "Texture2D.New(0, 4)", "Texture2D.New: size 0x4 is outside 1 to 16384"},
      {"read only", "Input.touchCount = 1", "'Input.touchCount' cannot be set"},
      {"read only", "Camera.main = cam", "'Camera.main' cannot be set"},
  };
  gh::LogCapture log;
  int after = 0;
  // Every case is posted separately, so an error ends only its own call. The lambda owns a copy of
  // the code text, which it needs because it runs later, inside the step.
  for (const Case& c : cases) engine.post([this, code = std::string(c.code)] { run(code); });
  // Posted last, so it counts up only if the frame gets past every failing case.
  engine.post([&after] { ++after; });
  engine.step(0.02);
  EXPECT_EQ(after, 1) << "the frame stopped at a failure";
  const auto entries = log.entries();
  // Exactly one entry per case in posting order is what lets the loop pair both lists by index.
  // The assertion must stop the test on a mismatch, or the loop could read past the end of the
  // cases.
  ASSERT_EQ(entries.size(), std::size(cases));
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].type, gh::LogType::Exception) << cases[i].code;
    EXPECT_NE(entries[i].message.find(cases[i].error), std::string::npos)
        << cases[i].kind << ": " << cases[i].code << " -> " << entries[i].message;
  }
  // Refused assignments must leave the old values alone. The text is still empty after nil and 5
  // were rejected, and the live camera keeps 60 although 30 was tried on the destroyed one, so the
  // joined result is a bare comma followed by 60.
  run("still = text.text .. ',' .. tostring(cam.fieldOfView)");
  EXPECT_EQ(global("still"), ",60");
}

}  // namespace
