/*
 * Drives the engine frame by frame with step() and checks what components, tasks, posted functions
 * and log subscribers see. Most tests attach a Recorder, which appends each lifecycle call to a
 * trace, and compare that trace with the expected order. The rest of the file covers scene changes
 * in mid-frame, the lifetime of destroyed components, coroutines, failures inside callbacks, and
 * log lines from other threads. Traces and captures are declared before the engine where its
 * destructor still writes to them, since teardown sends quit, disable and destroy calls.
 */
#include "platform/engine/Engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "platform/FrameGuard.h"
#include "platform/Log.h"

namespace {

using gh::engine::Component;
using gh::engine::Engine;
using gh::engine::Task;

// Holds a plain pointer to the trace, which must outlive the engine because the last three calls
// arrive during teardown.
struct Recorder : Component {
  std::vector<std::string>* trace;
  explicit Recorder(std::vector<std::string>* t) : trace(t) {}
  void Awake() override { trace->push_back("Awake"); }
  void OnEnable() override { trace->push_back("OnEnable"); }
  void Start() override { trace->push_back("Start"); }
  void FixedUpdate() override { trace->push_back("Fixed"); }
  void Update() override { trace->push_back("Update"); }
  void LateUpdate() override { trace->push_back("Late"); }
  void OnDisable() override { trace->push_back("OnDisable"); }
  void OnDestroy() override { trace->push_back("OnDestroy"); }
  void OnApplicationQuit() override { trace->push_back("Quit"); }
};

TEST(Engine, LifecycleOrderAndFixedTicks) {
  std::vector<std::string> trace;
  {
    Engine engine;
    engine.createObject("Boot").AddComponent<Recorder>(&trace);
    // With ticks 0.02 s apart, 0.05 s holds two and leaves 0.01 s over. The next step brings that
    // to 0.015 s, too little for a third.
    engine.step(0.05);  // two fixed ticks in 0.05 s
    EXPECT_EQ(trace, (std::vector<std::string>{"Awake", "OnEnable", "Start", "Fixed", "Fixed", "Update", "Late"}));
    trace.clear();
    engine.step(0.005);  // 0.055 s in all: still two ticks
    EXPECT_EQ(trace, (std::vector<std::string>{"Update", "Late"}));
    trace.clear();
  }
  EXPECT_EQ(trace, (std::vector<std::string>{"Quit", "OnDisable", "OnDestroy"}));
}

// The passes call only the classes that implement a message; a class gets
// the messages its bases implement.
TEST(Engine, ASubclassGetsTheMessagesItsBaseImplements) {
  // Overrides nothing itself, so a check that looked only at the class's own methods would find no
  // messages to send.
  struct Inheriting : Recorder {
    using Recorder::Recorder;
  };
  std::vector<std::string> trace;
  Engine engine;
  engine.createObject("Heir").AddComponent<Inheriting>(&trace);
  engine.step(0.02);
  EXPECT_EQ(trace, (std::vector<std::string>{"Awake", "OnEnable", "Start", "Fixed", "Update", "Late"}));
}

// What a frame tick changes in the scene is seen by the rest of the frame:
// an object activated, a component destroyed or added during Update.
TEST(Engine, ChangesDuringUpdateReachTheRestOfTheFrame) {
  struct Changer : Component {
    std::function<void()> change;
    void Update() override {
      // Takes the function out before calling it, so it runs in one frame only and stays alive as
      // a temporary during its call.
      if (change) std::exchange(change, nullptr)();
    }
  };
  std::vector<std::string> hidden, doomed, added;  // outlive the engine's teardown calls
  Engine engine;
  auto changer = engine.createObject("Changer").AddComponent<Changer>();
  auto& sleeper = engine.createObject("Sleeper");
  sleeper.AddComponent<Recorder>(&hidden);
  auto victim = engine.createObject("Victim").AddComponent<Recorder>(&doomed);
  // Gets Start out of the way. A step of zero seconds adds no fixed ticks, so the traces below
  // hold only per-frame calls.
  engine.step(0.0);
  sleeper.SetActive(false);
  // Cleared after SetActive(false), which itself records an OnDisable.
  hidden.clear();
  doomed.clear();
  changer->change = [&] {
    sleeper.SetActive(true);
    engine.destroyImmediate(*victim);
    engine.createObject("Newcomer").AddComponent<Recorder>(&added);
  };
  engine.step(0.0);
  // Both come after the changer in the scene's order.
  EXPECT_EQ(hidden, (std::vector<std::string>{"OnEnable", "Update", "Late"})) << "activated: ticked from then on";
  EXPECT_EQ(doomed, (std::vector<std::string>{"OnDisable", "OnDestroy"})) << "destroyed: no tick after it";
  // Awake and OnEnable run inside AddComponent, but Start and the ticks wait for the next frame,
  // unlike those of the reactivated object.
  EXPECT_EQ(added, (std::vector<std::string>{"Awake", "OnEnable"})) << "added: starts next frame";
  added.clear();
  engine.step(0.0);
  EXPECT_EQ(added, (std::vector<std::string>{"Start", "Update", "Late"}));
}

// The frame's list of components is kept between frames; it must not keep
// a destroyed component alive past the frame it was destroyed in, nor
// outlive a destruction between frames.
TEST(Engine, ADestroyedComponentIsFreedByTheEndOfItsFrame) {
  struct Killer : Component {
    std::function<void()> kill;
    void Update() override {
      if (kill) std::exchange(kill, nullptr)();
    }
  };
  std::vector<std::string> trace;
  Engine engine;
  auto killer = engine.createObject("Killer").AddComponent<Killer>();
  auto add = [&](const char* name) {
    // Only a weak reference is kept, so expired() tells exactly when the engine has let go of its
    // last one.
    std::weak_ptr<Recorder> weak = engine.createObject(name).AddComponent<Recorder>(&trace);
    return weak;
  };
  auto betweenFrames = add("A"), inFrame = add("B"), deferred = add("C"), withObject = add("D");
  engine.step(0.0);
  ASSERT_FALSE(betweenFrames.expired());

  // The pointer from lock() keeps the component alive through the call and goes at the end of the
  // statement, so the check on the next line sees only references the engine kept.
  engine.destroyImmediate(*betweenFrames.lock());
  EXPECT_TRUE(betweenFrames.expired()) << "destroyed between frames";

  // Three ways to go in one frame: the component at once, the component at the frame's end, and
  // the whole object at once.
  killer->kill = [&] {
    engine.destroyImmediate(*inFrame.lock());
    engine.destroy(*deferred.lock());
    engine.destroyImmediate(*engine.find("D"));
  };
  engine.step(0.0);
  EXPECT_TRUE(inFrame.expired()) << "destroyed during a tick";
  EXPECT_TRUE(deferred.expired()) << "destroyed at the frame's end";
  EXPECT_TRUE(withObject.expired()) << "its object destroyed during a tick";
}

// Whether an object's components tick follows its own state and every
// parent's, through activations and moves.
TEST(Engine, TicksFollowTheObjectAndItsParentsActiveState) {
  std::vector<std::string> trace;
  Engine engine;
  auto& top = engine.createObject("Top");
  auto& middle = engine.createObject("Top/Middle");
  auto& leaf = engine.createObject("Top/Middle/Leaf");
  auto& elsewhere = engine.createObject("Elsewhere");
  leaf.AddComponent<Recorder>(&trace);
  engine.step(0.0);
  struct Case {
    const char* what;
    std::function<void()> change;
    bool ticks;
  };
  // The cases build on each other, each starting from the state the last one left. "top on" gives
  // no ticks because the case before it switched middle off, and middle ticks again only once it
  // is on itself.
  const Case cases[] = {
      {"top off", [&] { top.SetActive(false); }, false},
      {"middle off under a top that is off", [&] { middle.SetActive(false); }, false},
      {"top on, middle still off", [&] { top.SetActive(true); }, false},
      {"middle on", [&] { middle.SetActive(true); }, true},
      {"elsewhere off", [&] { elsewhere.SetActive(false); }, true},
      {"middle moved under elsewhere", [&] { middle.setParent(&elsewhere); }, false},
      {"elsewhere on", [&] { elsewhere.SetActive(true); }, true},
      {"middle moved to the scene's root", [&] { middle.setParent(nullptr); }, true},
      {"leaf off", [&] { leaf.SetActive(false); }, false},
  };
  for (const Case& c : cases) {
    c.change();
    // Cleared after the change, which may record OnEnable or OnDisable, so that only the calls of
    // the next frame are searched.
    trace.clear();
    engine.step(0.0);
    EXPECT_EQ(leaf.activeInHierarchy(), c.ticks) << c.what;
    EXPECT_EQ(std::find(trace.begin(), trace.end(), "Update") != trace.end(), c.ticks) << c.what;
  }
}

TEST(Engine, FindsObjectsByPath) {
  Engine engine;
  auto& text = engine.createObject("Canvas/Loading/Bg/Text");
  EXPECT_EQ(engine.find("Canvas/Loading/Bg/Text"), &text);
  EXPECT_EQ(text.path(), "Canvas/Loading/Bg/Text");
  EXPECT_EQ(engine.find("Canvas/Loading/Nope"), nullptr);
  // Creating a path that exists returns the object already there, including one made only as a
  // parent of a longer path.
  EXPECT_EQ(&engine.createObject("Canvas/Loading"), engine.find("Canvas/Loading"));
}

// Both parameters are references kept in the coroutine's frame, so the caller's trace and flag
// must outlive the task.
Task waits(std::vector<std::string>& trace, bool& go) {
  trace.push_back("begin");
  co_await gh::engine::endOfFrame();
  trace.push_back("after frame");
  co_await gh::engine::waitUntil([&] { return go; });
  trace.push_back("done");
}

TEST(Engine, TasksResumeAtEndOfFrameAndOnCondition) {
  std::vector<std::string> trace;
  bool go = false;
  Engine engine;
  auto owner = engine.createObject("Owner").AddComponent<Component>();
  owner->StartCoroutine(waits(trace, go));
  // StartCoroutine runs the body up to its first wait at once, before any frame.
  EXPECT_EQ(trace, (std::vector<std::string>{"begin"}));
  engine.step(0.016);
  EXPECT_EQ(trace.back(), "after frame");
  // The condition was false in this frame, so the task stays suspended and adds nothing.
  engine.step(0.016);
  EXPECT_EQ(trace.size(), 2u);
  go = true;
  engine.step(0.016);
  EXPECT_EQ(trace.back(), "done");
}

TEST(Engine, TaskOfTornDownOwnerIsDropped) {
  std::vector<std::string> trace;
  bool go = false;
  Engine engine;
  auto& object = engine.createObject("Owner");
  auto owner = object.AddComponent<Component>();
  owner->StartCoroutine(waits(trace, go));
  engine.destroy(object);
  engine.step(0.016);  // the end-of-frame resumption comes before the destroy
  // The condition now holds, so only the owner's destruction can keep "done" out of the trace.
  go = true;
  engine.step(0.016);
  // The test's own shared_ptr keeps the component readable after the engine has destroyed it.
  EXPECT_TRUE(owner->destroyed());
  EXPECT_EQ(trace, (std::vector<std::string>{"begin", "after frame"}));
}

struct Request {
  bool done = false;
  bool isDone() const { return done; }
};

// The task shares the request; a waiter that destroyed its temporaries twice
// would drop the request under it (ASan reports the use after free).
Task waitsForRequest(std::shared_ptr<Request> request, std::vector<std::string>& trace) {
  co_await gh::engine::untilDone(*request);
  trace.push_back(request->done ? "done" : "early");
  // A named waiter whose lambda owns a further reference. The condition holds at once, as the
  // lambda's own copy keeps the count above zero.
  auto counted = gh::engine::waitUntil([request] { return request.use_count() > 0; });
  co_await counted;
  trace.push_back("counted");
}

TEST(Engine, TaskWaitsForARequestItShares) {
  std::vector<std::string> trace;
  auto request = std::make_shared<Request>();
  {
    Engine engine;
    auto owner = engine.createObject("Owner").AddComponent<Component>();
    owner->StartCoroutine(waitsForRequest(request, trace));
    engine.step(0.016);
    EXPECT_TRUE(trace.empty());
    // One reference belongs to the test and one to the suspended task; more would be a leaked
    // copy, fewer a copy destroyed too often.
    EXPECT_EQ(request.use_count(), 2);
    request->done = true;
    engine.step(0.016);
    engine.step(0.016);
    EXPECT_EQ(trace, (std::vector<std::string>{"done", "counted"}));
  }
  // With the engine gone the task's frame and its captures have been released, each exactly once.
  EXPECT_EQ(request.use_count(), 1);
}

// Raises from the one lifecycle call it is told to, with a traceback.
struct Raiser : Component {
  std::string failing;
  explicit Raiser(std::string call) : failing(std::move(call)) {}
  void raiseIf(const char* call) {
    // The message and the traceback travel separately, so the log entry can be checked for both.
    if (failing == call) throw gh::TracedError(std::string("boom in ") + call, "stack traceback: " + failing);
  }
  void Awake() override { raiseIf("Awake"); }
  void OnEnable() override { raiseIf("OnEnable"); }
  void Start() override { raiseIf("Start"); }
  void FixedUpdate() override { raiseIf("FixedUpdate"); }
  void Update() override { raiseIf("Update"); }
  void LateUpdate() override { raiseIf("LateUpdate"); }
  void OnGUI() override { raiseIf("OnGUI"); }
  void OnDisable() override { raiseIf("OnDisable"); }
  void OnDestroy() override { raiseIf("OnDestroy"); }
  void OnApplicationQuit() override { raiseIf("OnApplicationQuit"); }
  // Gives the log its prefix, as in "Raiser.Update failed".
  std::string typeName() const override { return "Raiser"; }
};

bool logged(const gh::LogCapture& capture, const std::string& message, const std::string& stack) {
  // Message and stack must match exactly, and entries of other levels do not count.
  for (const auto& e : capture.entries())
    if (e.type == gh::LogType::Exception && e.message == message && e.stack == stack) return true;
  return false;
}

TEST(FrameGuard, AFailingLifecycleCallIsLoggedAndEveryOtherCallStillRuns) {
  for (const char* call : {"Awake", "OnEnable", "Start", "FixedUpdate", "Update", "LateUpdate", "OnGUI", "OnDisable",
                           "OnDestroy", "OnApplicationQuit"}) {
    SCOPED_TRACE(call);
    gh::LogCapture capture;
    std::vector<std::string> trace;
    {
      Engine engine;
      engine.createObject("Bad").AddComponent<Raiser>(call);
      // Comes after the failing object in the scene, so a failure that cut a pass short would
      // leave a gap in this trace.
      engine.createObject("Good").AddComponent<Recorder>(&trace);
      engine.step(0.02);
      engine.step(0.02);
    }
    EXPECT_TRUE(logged(capture, std::string("Raiser.") + call + " failed: boom in " + call,
                           std::string("stack traceback: ") + call));
    EXPECT_EQ(trace, (std::vector<std::string>{"Awake", "OnEnable", "Start", "Fixed", "Update", "Late", "Fixed",
                                               "Update", "Late", "Quit", "OnDisable", "OnDestroy"}));
  }
}

TEST(FrameGuard, FailingTasksAndPostedFunctionsAreLoggedAndTheFrameGoesOn) {
  gh::LogCapture capture;
  std::vector<std::string> trace;
  Engine engine;
  auto& owner = *engine.createObject("Good").AddComponent<Recorder>(&trace);
  const auto failAtOnce = []() -> Task {
    throw std::runtime_error("task failed before its first wait");
    // Never reached, but it makes the lambda a coroutine. Without it the throw would leave the
    // call itself instead of being stored in the task.
    co_return;
  };
  const auto failLater = []() -> Task {
    co_await gh::engine::endOfFrame();
    throw std::runtime_error("task failed after a wait");
  };
  owner.StartCoroutine(failAtOnce());
  owner.StartCoroutine(failLater());
  // Not a std::exception, so there is no text to log and "unknown exception" stands in for it.
  engine.post([] { throw 42; });
  engine.post([&] { trace.push_back("second posted"); });
  // Drops Awake and OnEnable, which ran when the component was added. Posted functions wait for
  // the next step, so the second one is still to come.
  trace.clear();
  engine.step(0.02);
  engine.step(0.02);
  EXPECT_TRUE(logged(capture, "a coroutine failed: task failed before its first wait", ""));
  EXPECT_TRUE(logged(capture, "a coroutine failed: task failed after a wait", ""));
  EXPECT_TRUE(logged(capture, "a posted function failed: unknown exception", ""));
  EXPECT_EQ(trace, (std::vector<std::string>{"second posted", "Start", "Fixed", "Update", "Late", "Fixed", "Update",
                                             "Late"}));
}

TEST(Log, LinesFromOtherThreadsReachSubscribersInTheNextFrameInOrderOnTheMainThread) {
  struct Seen {
    std::string message;
    std::thread::id thread;
  };
  std::vector<Seen> subscribed;
  std::vector<Seen> sunk;
  std::mutex sunkMutex;
  const int id = gh::Log::subscribe([&](const std::string& message, const std::string&, gh::LogType) {
    subscribed.push_back({message, std::this_thread::get_id()});
    // A subscriber may log again.
    if (message == "worker 2") gh::Log::log("echo of worker 2");
  });
  gh::Log::setSink([&](const std::string& message, const std::string&, gh::LogType) {
    // The sink runs on whichever thread logs, so its list needs the lock; the subscriber's list
    // does not, being filled on the main thread alone.
    std::lock_guard lock(sunkMutex);
    sunk.push_back({message, std::this_thread::get_id()});
  });
  Engine engine;
  std::thread::id workerId;
  std::thread worker([&] {
    workerId = std::this_thread::get_id();
    for (int i = 1; i <= 3; ++i) gh::Log::log("worker " + std::to_string(i));
  });
  // After the join all three lines have been logged and workerId can be read without a race, yet
  // no subscriber has run.
  worker.join();
  EXPECT_TRUE(subscribed.empty()) << "a subscriber ran off the main thread";
  ASSERT_EQ(sunk.size(), 3u);
  EXPECT_EQ(sunk[0].thread, workerId) << "the sink waited for the frame";

  engine.step(0.02);
  // Both callbacks hold references to locals of this test and must be removed before those go out
  // of scope.
  gh::Log::unsubscribe(id);
  gh::Log::resetSink();
  std::vector<std::string> order;
  for (const Seen& seen : subscribed) {
    order.push_back(seen.message);
    EXPECT_EQ(seen.thread, std::this_thread::get_id());
  }
  // The echo is logged on the main thread and reaches the subscriber at once, nested in the
  // delivery of "worker 2" and so ahead of "worker 3".
  EXPECT_EQ(order, (std::vector<std::string>{"worker 1", "worker 2", "echo of worker 2", "worker 3"}));
}

TEST(Log, SubscribersSeeEveryLevel) {
  gh::LogCapture capture;
  // With no sink in place the capture still gets both lines, so subscribers do not depend on the
  // sink.
  gh::Log::setSink(nullptr);
  gh::Log::warning("low disk");
  gh::Log::exception("boom", "at x");
  gh::Log::resetSink();
  auto entries = capture.entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].type, gh::LogType::Warning);
  EXPECT_EQ(entries[1].stack, "at x");
  EXPECT_EQ(gh::logTypeLabel(gh::LogType::Log), "Info");
}

}  // namespace
