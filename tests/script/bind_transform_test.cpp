// Transforms and scene objects from scripts: positions composed down the
// tree, reparenting, children, and every kind of wrong value.
#include <gtest/gtest.h>

#include "ScriptBindTest.h"
#include "platform/engine/Engine.h"

namespace {

class TransformBindTest : public gh::script::testing::ScriptBindTest {
 protected:
  gh::engine::Engine engine;
};

TEST_F(TransformBindTest, WorldValuesComposeThroughParents) {
  run(R"(
    local root = GameObject.New('root').transform
    local child = GameObject.New('child').transform
    child:SetParent(root)
    root.localPosition = Vector3.New(10, 0, 0)
    root.localScale = Vector3.New(2, 2, 2)
    root.localEulerAngles = Vector3.New(0, 0, 90)
    child.localPosition = Vector3.New(1, 0, 0)
    -- scaled by 2, turned 90 degrees about Z, moved by 10 on X
    p = child.position
    e = child.eulerAngles
    child.position = Vector3.New(0, 0, 0)
    back = child.localPosition
    count = root.childCount
    same = rawequal(root:GetChild(0), child) and rawequal(root:Find('child'), child) and root:Find('none') == nil
    up = rawequal(child.parent, root)
  )");
  EXPECT_EQ(global("p"), "(10.0, 2.0, 0.0)");
  EXPECT_EQ(global("e"), "(0.0, 0.0, 90.0)");
  EXPECT_EQ(global("back"), "(0.0, 5.0, 0.0)");  // (-10, 0, 0) seen from the turned, scaled root
  EXPECT_EQ(global("count"), "1");
  EXPECT_EQ(global("same"), "true");
  EXPECT_EQ(global("up"), "true");
}

TEST_F(TransformBindTest, ReparentingKeepsTheWorldPositionAndMovesActivation) {
  run(R"(
    local hidden = GameObject.New('Hidden')
    hidden:SetActive(false)
    local a = GameObject.New('a').transform
    a.localPosition = Vector3.New(3, 4, 0)
    local mover = GameObject.New('mover')
    mover.transform.localPosition = Vector3.New(1, 1, 1)
    mover.transform:SetParent(a)                     -- world position stays
    kept = tostring(mover.transform.position) .. tostring(mover.transform.localPosition)
    mover.transform:SetParent(nil, false)            -- back to the root, local values stay
    root = tostring(mover.transform.parent) .. tostring(mover.transform.position)
    mover.transform.parent = hidden.transform
  )");
  EXPECT_EQ(global("kept"), "(1.0, 1.0, 1.0)(-2.0, -3.0, 1.0)");
  EXPECT_EQ(global("root"), "nil(-2.0, -3.0, 1.0)");
  const gh::engine::GameObject* hidden = engine.find("Hidden");
  ASSERT_TRUE(hidden);
  ASSERT_EQ(hidden->children().size(), 1u);
  EXPECT_FALSE(hidden->children()[0]->activeInHierarchy());
  run(R"(
    local o = GameObject.New('o')
    o:SetActive(false)
    state = tostring(o.activeSelf) .. tostring(o.activeInHierarchy)
  )");
  EXPECT_EQ(global("state"), "falsefalse");
}

TEST_F(TransformBindTest, WrongValuesAreScriptErrorsNamingTheOperationAndArgument) {
  run(R"(
    t = GameObject.New('t').transform
    gone = GameObject.New('gone')
    goneTransform = gone.transform
    GameObject.Destroy(gone)
  )");
  engine.step(0.02);  // the destroy happens at the end of the frame
  struct Case {
    const char* code;
    const char* expected;
  };
  for (const Case& c : {
           Case{"t.localPosition = nil", "bad argument #2 to 'localPosition' (Vector3 expected, got nil)"},
           Case{"t.localPosition = 'up'", "bad argument #2 to 'localPosition' (Vector3 expected, got string)"},
           Case{"t:SetParent(GameObject.New('x'))", "no form of 'SetParent' takes (Transform, GameObject)"},
           Case{"t:SetParent(goneTransform)", "bad argument #2 to 'SetParent' (the Transform has been destroyed)"},
           Case{"local p = goneTransform.position", "bad argument #1 to 'position' (the Transform has been destroyed)"},
           Case{"t:GetChild(0)", "GetChild: index 0 is out of range for 0 children"},
           Case{"t:GetChild('0')", "bad argument #2 to 'GetChild' (number expected, got string)"},
           Case{"t:Find(1)", "bad argument #2 to 'Find' (string expected, got number)"},
           Case{"t:SetParent(t)", "SetParent: 't' cannot go below itself"},
           Case{"t.childCount = 2", "'Transform.childCount' cannot be set"},
           Case{"GameObject.New('y'):SetActive(1)", "bad argument #2 to 'SetActive' (boolean expected, got number)"},
       }) {
    const std::string message = errorOf(c.code);
    EXPECT_NE(message.find(c.expected), std::string::npos) << c.code << " -> " << message;
  }
  engine.step(0.02);  // and the frame goes on
  EXPECT_EQ(engine.frameCount(), 2);
}

}  // namespace
