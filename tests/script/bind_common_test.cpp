// CommonInterface from scripts: the byte copy and its stack on failure, the
// uv setter and a short table, the greyscale switch, a synthetic click on
// one object and the activity from its Android class.
#include <gtest/gtest.h>

#include "ScriptBindTest.h"
#include "platform/android/Android.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GrayscaleEffect.h"
#include "platform/engine/Ui.h"

namespace {

class CommonBindTest : public gh::script::testing::ScriptBindTest {
 protected:
  gh::engine::Engine engine;
};

TEST_F(CommonBindTest, SetTableCopiesBytesAndRestoresTheStackOnFailure) {
  // Byte i of the text goes to table entry i + 1, and len, not the text's length, says how many
  // are copied. A len of 0 leaves the table alone, and bytes are unsigned, so '\255' gives 255.
  // The last call asks for 4 bytes of 2 and fails after writing the first two.
  run(R"(
    function fill(t, text, len) CommonInterface.setTable(t, text, len) return t end
    local t = fill({}, '\7\8\9\10', 3)
    r1 = tostring(t[1]) .. ',' .. tostring(t[2]) .. ',' .. tostring(t[3]) .. ',' .. tostring(t[4])
    t = fill({[1] = 'keep'}, '\7', 0)
    r2 = t[1]
    t = fill({}, '\255', 1)
    r3 = t[1]
    t = {}
    ok, err = pcall(CommonInterface.setTable, t, '\1\2', 4)
    r4 = tostring(ok) .. ',' .. tostring(t[1]) .. ',' .. tostring(t[2]) .. ',' .. tostring(t[3])
  )");
  EXPECT_EQ(global("r1"), "7,8,9,nil");
  EXPECT_EQ(global("r2"), "keep");
  EXPECT_EQ(global("r3"), "255");
  EXPECT_EQ(global("r4"), "false,1,2,nil");
  EXPECT_NE(global("err").find("len 4 is past the end of the 2-byte array (entries 1 to 2 written)"), std::string::npos)
      << global("err");
  // Straight from C: the caller's stack is as it was after the failed call.
  lua_pushnumber(L(), 42);
  lua_getglobal(L(), "CommonInterface");
  lua_getfield(L(), -1, "setTable");
  lua_newtable(L());
  lua_pushstring(L(), "\x01");
  lua_pushnumber(L(), 3);
  EXPECT_NE(lua_pcall(L(), 3, 0, 0), 0);
  lua_pop(L(), 1);  // the error
  // lua_pcall took the function and its arguments off and left one error value, now popped. What
  // remains is the marker and the CommonInterface table.
  EXPECT_EQ(lua_gettop(L()), 2);
  EXPECT_EQ(lua_tonumber(L(), 1), 42);
  lua_settop(L(), 0);
}

TEST_F(CommonBindTest, SetUvTakesFourVectorsAndRefusesAShortTable) {
  // The mesh has four vertices, so setUV needs four entries. The short table uses 9s, so that a
  // partly applied write would show up in m.uv[1].x.
  run(R"(
    m = Mesh.New()
    m.vertices = {Vector3.New(0, 0, 0), Vector3.New(1, 0, 0), Vector3.New(1, 1, 0), Vector3.New(0, 1, 0)}
    m.triangles = {0, 1, 2, 0, 2, 3}
    CommonInterface.setUV(m, {Vector2.New(0, 0), Vector2.New(0.5, 0), Vector2.New(0.5, 1), Vector2.New(0, 1)})
    local uv = m.uv
    r1 = #uv .. ':' .. uv[3].x .. ',' .. uv[3].y
    ok, err = pcall(CommonInterface.setUV, m, {Vector2.New(9, 9), Vector2.New(9, 9)})
    r2 = tostring(ok) .. ':' .. m.uv[1].x
    ok2, err2 = pcall(CommonInterface.setUV, nil, {})
  )");
  EXPECT_EQ(global("r1"), "4:0.5,1");
  // The x of the first entry is still 0: the table is refused before the mesh is changed. The
  // error names entry 3, the first one absent.
  EXPECT_EQ(global("r2"), "false:0");
  EXPECT_NE(global("err").find("entry 3 must be a Vector2, got nil"), std::string::npos) << global("err");
  EXPECT_EQ(global("ok2"), "false");
  EXPECT_NE(global("err2").find("Mesh expected, got nil"), std::string::npos) << global("err2");
}

TEST_F(CommonBindTest, CameraGrayFromScripts) {
  auto& object = engine.createObject("Main Camera");
  object.AddComponent<gh::engine::Camera>();
  auto effect = object.AddComponent<gh::engine::GrayscaleEffect>();
  // A camera without the effect, for the error case below.
  engine.createObject("Bare").AddComponent<gh::engine::Camera>();
  run(R"(
    local cam = GameObject.Find('Main Camera'):GetComponent(typeof(Camera))
    CommonInterface.cameraGray(cam, false)
    r1 = tostring(cam.gameObject:GetComponent(typeof(GrayscaleEffect)).enabled)
  )");
  EXPECT_EQ(global("r1"), "false");
  // The script's change is checked on the C++ component too, which shows that both sides see the
  // same object.
  EXPECT_FALSE(effect->enabled());
  const std::string error =
      errorOf("CommonInterface.cameraGray(GameObject.Find('Bare'):GetComponent(typeof(Camera)), true)");
  EXPECT_NE(error.find("the camera 'Bare' has no GrayscaleEffect"), std::string::npos) << error;
}

TEST_F(CommonBindTest, PointerClickHandlerClicksTheObjectItselfOnly) {
  auto& panel = engine.createObject("Canvas/Panel");
  auto outer = panel.AddComponent<gh::engine::Button>();
  auto inner = engine.createObject("Canvas/Panel/Ok").AddComponent<gh::engine::Button>();
  // The listeners hold references to these locals, so clicks may be sent only while the test body
  // runs.
  int outerClicks = 0, innerClicks = 0;
  outer->onClick->AddListener([&] { ++outerClicks; });
  inner->onClick->AddListener([&] { ++innerClicks; });
  // The label has no click handler but its parent Panel does, so a click that travelled upwards
  // would raise outerClicks.
  engine.createObject("Canvas/Panel/Label").AddComponent<gh::engine::Text>();
  // The click on Ok counts once. The clicks on Label and on nil must pass without a script error.
  run(R"(
    CommonInterface.PointerClickHandler(GameObject.Find('Canvas/Panel/Ok'))
    CommonInterface.PointerClickHandler(GameObject.Find('Canvas/Panel/Label'))  -- no handler: nothing
    CommonInterface.PointerClickHandler(nil)
  )");
  EXPECT_EQ(innerClicks, 1);
  EXPECT_EQ(outerClicks, 0) << "the parents are not asked";
}

TEST_F(CommonBindTest, GetAndroidJavaActivityReadsTheStaticField) {
  gh::android::Activity activity("/data/app/game.apk");
  // The engine side is given a plain pointer to a local object, so it is cleared right after the
  // script, before the activity goes out of scope.
  gh::android::Activity::setCurrent(&activity);
  run(R"(
    local player = AndroidJavaClass.New('com.unity3d.player.UnityPlayer')
    r1 = CommonInterface.GetAndroidJavaActivity(player, 'currentActivity').className
    ok, err = pcall(CommonInterface.GetAndroidJavaActivity, player, 'noSuchField')
  )");
  gh::android::Activity::setCurrent(nullptr);
  EXPECT_EQ(global("r1"), "android.app.Activity");
  EXPECT_EQ(global("ok"), "false");
  // The field is looked up by name at run time, so a wrong name surfaces as a script error that
  // pcall can catch.
  EXPECT_NE(global("err").find("NoSuchFieldError"), std::string::npos) << global("err");
}

}  // namespace
