/*
 * Checks that a script can find a DebuggerX component and switch its AllowDebugging flag, with the
 * C++ object and the next frame's drawing following, while a value of the wrong type or an unbound
 * member raises a script error.
 */
#include <gtest/gtest.h>

#include "ScriptBindTest.h"
#include "console/DebuggerX.h"
#include "platform/engine/Engine.h"

namespace {

class ConsoleBindTest : public gh::script::testing::ScriptBindTest {
 protected:
  gh::engine::Engine engine;
};

TEST_F(ConsoleBindTest, ScriptsReadAndWriteAllowDebugging) {
  auto console = engine.createObject("Debugger").AddComponent<DebuggerX>();
  run(R"(
    d = GameObject.Find('Debugger'):GetComponent(typeof(DebuggerX))
    r = tostring(d.AllowDebugging)
    d.AllowDebugging = false
  )");
  EXPECT_EQ(global("r"), "true");
  EXPECT_FALSE(console->AllowDebugging);
  engine.step(0.02);
  EXPECT_TRUE(engine.gui.drawList().empty()) << "switched off from the script, the window is gone";
  // d is a global, so these separate chunks can still reach it.
  EXPECT_NE(errorOf("d.AllowDebugging = 'yes'").find("boolean expected"), std::string::npos);
  EXPECT_NE(errorOf("return d._expansion").find("_expansion"), std::string::npos) << "nothing else is bound";
}

}  // namespace
