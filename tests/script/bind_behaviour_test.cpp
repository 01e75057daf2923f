// LuaBehaviour driven by a real main script: "bind" at creation with the
// set-up in place, the lifecycle reaching the script table in the engine's
// order, failures logged without stopping later calls, and the shutdown
// rule once the script host's client is gone.
#include <gtest/gtest.h>

#include "ScriptBindTest.h"
#include "components/LuaBehaviour.h"
#include "platform/engine/Engine.h"

namespace {

using gh::LuaBehaviour;

// A main script whose "bind" records every call into the global `log`.
constexpr const char* kRecordingMain = R"(
  log = {}
  function note(text) log[#log + 1] = text end
  function bind(b)
    local t = {name = 'T'}
    note('bind ' .. b.luaPath .. ' ' .. #b.values)
    b.component = t
    for _, f in ipairs({'onStart', 'onEnable', 'onDisable', 'onUpdate', 'onLateUpdate', 'onFixedUpdate',
                        'onDestroy', 'onValueChanged'}) do
      b[f] = function(self) note(f .. ':' .. tostring(self and self.name)) end
    end
  end
  function Main() end
)";

// Publishes the fixture's host as the current one, so that behaviours created by the engine find
// it. A test calls start() with a main script, creates behaviours, steps frames by hand and then
// compares what the script recorded.
class BehaviourBindTest : public gh::script::testing::ScriptBindTest {
 protected:
  void SetUp() override {
    ScriptBindTest::SetUp();
    gh::ScriptHost::setCurrent(&host);
  }
  void TearDown() override {
    // The engine goes first, while the host is still current and the script state still exists,
    // because behaviours hold script tables and callbacks that they release on teardown.
    engine.shutdown();
    gh::ScriptHost::setCurrent(nullptr);
    ScriptBindTest::TearDown();
  }
  // Runs `main` as the main script through the client on "Client".
  void start(const std::string& main) {
    // The script text is captured by value because the host keeps this function after start() has
    // returned. Only Main.lua is served; other names count as not found. The @ in the chunk name
    // is Lua's mark for a file name, which is why error messages begin with Main.lua:1: in the
    // tests below.
    host.setSource([main](const std::string& name) -> std::optional<gh::ScriptChunk> {
      if (name != "Main.lua") return std::nullopt;
      return gh::ScriptChunk{gh::Bytes(main.begin(), main.end()), "@Main.lua"};
    });
    // A failed assertion here returns from start() only; the calling test carries on.
    ASSERT_TRUE(host.attachClient(engine.createObject("Client")));
  }
  // Joins the recorded calls with spaces, so one string comparison checks their number, order and
  // receiver. Tests empty the list by assigning a new global table, which works because note()
  // looks up the global on every call.
  std::string log() {
    run("logText = table.concat(log, ' ')");
    return global("logText");
  }

  gh::engine::Engine engine;
};

TEST_F(BehaviourBindTest, LifecycleReachesTheScriptTableInOrder) {
  start(kRecordingMain);
  auto value = std::make_shared<LuaBehaviour::ValueData>();
  value->key = "speed";
  auto b = engine.createObject("Hero").AddComponent<LuaBehaviour>("ui/Hero", LuaBehaviour::Values{value});
  // Both calls happen while the component is being added, before any frame. The 1 is the number of
  // values, which shows that path and values are in place when bind runs, and the T shows that the
  // table set by bind is passed as self. onStart waits for the first frame.
  EXPECT_EQ(log(), "bind ui/Hero 1 onEnable:T");
  run("log = {}");
  engine.step(0.02);
  EXPECT_EQ(log(), "onStart:T onFixedUpdate:T onUpdate:T onLateUpdate:T");
  run("log = {}");
  b->setEnabled(false);
  // A whole frame passes while the behaviour is disabled and must add nothing to the log.
  engine.step(0.02);
  b->setEnabled(true);
  // A step of zero seconds runs the update and late passes but no fixed pass. onStart is missing
  // from the expected log too, since enabling again does not start a behaviour twice.
  engine.step(0.0);
  EXPECT_EQ(log(), "onDisable:T onEnable:T onUpdate:T onLateUpdate:T");
  run("log = {}");
  ASSERT_TRUE(b->component);
  engine.destroyImmediate(b->gameObject());
  EXPECT_EQ(log(), "onDisable:T onDestroy:T");
  EXPECT_EQ(b->component, nullptr) << "teardown releases the table";
  run("for _, line in ipairs(log) do if line:find('onValueChanged') then error('onValueChanged was called') end end");
}

TEST_F(BehaviourBindTest, ScriptsCreateBehavioursWithOrWithoutASetUp) {
  start(kRecordingMain);
  // One behaviour is added plainly and one is made through Create with a path and two records. The
  // second record is left at its defaults, so its objValue reads as nil. The component is already
  // set when Create returns, because bind has run by then.
  run(R"(
    local plain = GameObject.New('Plain'):AddComponent(typeof(LuaBehaviour))
    local v = LuaBehaviour.ValueData.New()
    v.key = 'target' v.type = 3 v.objValue = GameObject.Find('Client') v.boolValue = true
    local made = LuaBehaviour.Create(GameObject.New('Made'), 'ui/Counter', {v, LuaBehaviour.ValueData.New()})
    r1 = made.values[1].key .. ',' .. made.values[1].type .. ',' .. made.values[1].objValue.name .. ',' ..
         tostring(made.values[2].objValue) .. ',' .. tostring(made.component == nil) .. ',' .. plain.luaPath
    made.values[1].key = 'shared'   -- the records are shared, the list is a copy
    r2 = made.values[1].key
  )");
  // The double space comes from the plain behaviour's empty path, which is followed by its count
  // of 0 values.
  EXPECT_EQ(log(), "bind  0 onEnable:T bind ui/Counter 2 onEnable:T");
  EXPECT_EQ(global("r1"), "target,3,Client,nil,false,");
  EXPECT_EQ(global("r2"), "shared");
  const std::string error = errorOf("LuaBehaviour.Create(GameObject.New('Bad'), 'p', {1})");
  EXPECT_NE(error.find("entry 1 must be a LuaBehaviour.ValueData, got number"), std::string::npos) << error;
}

TEST_F(BehaviourBindTest, FirstUpdateComesOnTheFirstFrameAfterStart) {
  start(R"(
    frames = 0
    function bind(b)
      b.component = {}
      b.onUpdate = function(t) frames = frames + 1 end
    end
    function Main() end
  )");
  engine.createObject("Counter").AddComponent<LuaBehaviour>();
  EXPECT_EQ(global("frames"), "0");
  // Three frames give three updates, so the frame that starts the behaviour also updates it.
  for (int i = 0; i < 3; ++i) engine.step(0.016);
  EXPECT_EQ(global("frames"), "3");
}

TEST_F(BehaviourBindTest, BadScriptsAreLoggedAndLaterCallsProceed) {
  struct Case {
    const char* what;
    const char* main;
    const char* logged;     // a part of the first logged failure
    const char* afterwards; // the global `calls` after two frames
  };
  // In the second case the callback was assigned before bind raised, so it stays installed and
  // runs in both frames. In the third the counter rises before the error, so the first logged
  // message ends in 1, and the second frame still calls the function and brings the count to 2.
  const Case cases[] = {
      {"no global bind", "calls = 0 function Main() end", "global function 'bind' not found", "0"},
      {"bind raises after setting a callback",
       "calls = 0 function bind(b) b.onUpdate = function() calls = calls + 1 end error('bind broke') end "
       "function Main() end",
       "LuaBehaviour.bind failed: Main.lua:1: bind broke", "2"},
      {"a callback that raises",
       "calls = 0 function bind(b) b.onUpdate = function() calls = calls + 1 error('update broke ' .. calls) end end "
       "function Main() end",
       "LuaBehaviour.onUpdate failed: Main.lua:1: update broke 1", "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh capture for each case makes entries[0] the first failure of this case and not one
    // left from an earlier case.
    gh::LogCapture capture;
    start(c.main);
    auto b = engine.createObject(c.what).AddComponent<LuaBehaviour>();
    engine.step(0.016);
    engine.step(0.016);
    const auto entries = capture.entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_NE(entries[0].message.find(c.logged), std::string::npos) << entries[0].message;
    EXPECT_EQ(global("calls"), c.afterwards);
    engine.destroyImmediate(b->gameObject());
    EXPECT_EQ(b->component, nullptr);
    // The client is removed as well, so the next pass can attach a new one with its own main
    // script.
    engine.destroyImmediate(*engine.find("Client"));
  }
}

TEST_F(BehaviourBindTest, OnceTheClientIsGoneDisableAndTeardownCallNothingButReleaseTheTable) {
  start(kRecordingMain);
  auto b = engine.createObject("Late").AddComponent<LuaBehaviour>();
  engine.step(0.016);
  run("log = {}");
  // Removing the client leaves the script state usable: enabling still calls into it and the log
  // can still be read. Only the disable and destroy callbacks are held back.
  engine.destroyImmediate(*engine.find("Client"));
  ASSERT_FALSE(host.clientAlive());
  b->setEnabled(false);
  b->setEnabled(true);
  engine.destroyImmediate(b->gameObject());
  EXPECT_EQ(log(), "onEnable:T") << "enable still runs; disable and destroy do not";
  EXPECT_EQ(b->component, nullptr);
}

// A script table held only by the behaviour: how many times it was let go.
struct CountedTable final : gh::ScriptTable {
  // The counter is held by reference, so it must outlive the table. It rises in the destructor,
  // which means it counts the end of the last shared reference and not individual resets.
  explicit CountedTable(int& released) : released(released) {}
  ~CountedTable() override { ++released; }
  void rawSetInt(int32_t, double) override {}
  void rawSetBytes(int32_t, const uint8_t*, size_t) override {}
  int& released;
};

TEST_F(BehaviourBindTest, TeardownReleasesTheTableExactlyOnceAndNothingWhenUnset) {
  // This bind sets no component, so a behaviour has none until the test assigns one.
  start("function bind(b) end function Main() end");
  int released = 0;
  auto b = engine.createObject("Held").AddComponent<LuaBehaviour>();
  // The behaviour becomes the sole owner here, so the count can reach 1 only when it lets go.
  b->component = std::make_shared<CountedTable>(released);
  auto unset = engine.createObject("Unset").AddComponent<LuaBehaviour>();
  engine.destroyImmediate(b->gameObject());
  engine.destroyImmediate(unset->gameObject());
  EXPECT_EQ(released, 1);
  EXPECT_EQ(unset->component, nullptr);
  // Shutting down must not release the table a second time. TearDown calls shutdown again, so the
  // engine has to accept repeated calls.
  engine.shutdown();
  EXPECT_EQ(released, 1);
}

// The engine ticks an object only for the frame callbacks it has, and sees
// a callback set or cleared by a script at once: in the same frame when a
// later pass is concerned.
TEST_F(BehaviourBindTest, FrameCallbacksSetOrClearedByScriptsAreTickedFromTheNextPass) {
  // The behaviour is kept in the global hero so that later chunks can change its callbacks. The
  // lateSet flag limits the assignment to the first update; without it, each update would install
  // the late callback again.
  start(R"(
    log = {}
    function note(text) log[#log + 1] = text end
    function bind(b)
      hero = b
      b.component = {}
      b.onUpdate = function()
        note('update')
        if not lateSet then
          lateSet = true
          hero.onLateUpdate = function() note('late') end
        end
      end
    end
    function Main() end
  )");
  engine.createObject("Hero").AddComponent<LuaBehaviour>();
  engine.step(0.0);
  EXPECT_EQ(log(), "update late") << "set during Update: called by the same frame's late pass";
  run("log = {} hero.onUpdate = nil");
  engine.step(0.0);
  EXPECT_EQ(log(), "late");
  // One chunk swaps the late callback for a fixed one. The step of 0.02 seconds is long enough for
  // a single fixed pass, whereas the zero-length steps above run none.
  run("log = {} hero.onLateUpdate = nil hero.onFixedUpdate = function() note('fixed') end");
  engine.step(0.02);
  EXPECT_EQ(log(), "fixed");
  run("log = {} hero.onFixedUpdate = nil");
  engine.step(0.02);
  EXPECT_EQ(log(), "");
}

}  // namespace
