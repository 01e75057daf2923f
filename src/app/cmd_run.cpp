// `gamehost run [PACKAGE] ...`: the player. Builds the first scene the way the
// phone's player does (the loading screen's widgets and the boot component
// `Main`), runs the engine in real time and reports how start-up went.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "app/commands.h"
#include "app/player_FrameOutput.h"
#include "app/player_ChatEvent.h"
#include "app/player_GuiDump.h"
#include "app/player_Input.h"
#include "app/player_LoadingScreen.h"
#include "app/player_Lockstep.h"
#include "app/player_OutputPath.h"
#include "app/player_PackageCheck.h"
#include "boot/LoadingScreen.h"
#include "boot/Main.h"
#include "boot/ScriptFileLoader.h"
#include "console/DebuggerX.h"
#include "platform/FrameGuard.h"
#include "platform/Log.h"
#include "platform/Worker.h"
#include "platform/android/Android.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Ui.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaHost.h"
#include "script/bind/install.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// How long the end of a run waits for background threads, all of them together being handed to one
// drain call.
constexpr auto kWorkerExitDeadline = std::chrono::seconds(2);

// --wait-limit: whole milliseconds, up to a day.
constexpr double kLongestWaitLimit = 86400;
// The validator returns an empty string to accept a value and the error text to refuse it. The
// lower bound matches the rounding to whole milliseconds in Player::loop: 0.001 becomes 1 ms, so
// an accepted limit is not rounded down to zero.
const CLI::Validator kWaitLimit(
    [](std::string& value) -> std::string {
      double seconds = 0;
      if (CLI::detail::lexical_cast(value, seconds) && seconds >= 0.001 && seconds <= kLongestWaitLimit) return {};
      return "must be a number of seconds from 0.001 to 86400 (got " + value + ")";
    },
    "SECONDS", "WAIT_LIMIT");

// Filled in by the command-line parser and then read through a reference by Player. An empty
// string means that the option was not given.
struct Options {
  std::string package = GH_DEMO_PACKAGE;
  std::string data;
  bool zip = true;
  // No value means no limit. Zero is a real limit: the loop then ends before its first frame.
  std::optional<int64_t> frames;
  std::optional<double> seconds;
  // Zero removes the sleep between frames and, unless --no-lockstep is given, turns lockstep on.
  int fps = 60;
  // Neither given: lockstep when fps is 0.
  bool lockstep = false;
  bool noLockstep = false;
  double waitLimit = 10;
  bool logFrames = false;
  std::string dumpUi;
  std::string dumpGui;
  std::string input;
  bool console = false;
  std::string external;
  // Raw texts as typed; Player::run parses them before the engine exists, so a malformed one stops
  // the run early.
  std::vector<std::string> chatEvents;
  int screenWidth = gh::engine::Screen::kDefaultWidth;
  int screenHeight = gh::engine::Screen::kDefaultHeight;
  gh::app::FrameOutputOptions output;
};

// "WxH" with both sides from 1 to 16384 pixels; the error text otherwise.
std::string parseScreenSize(const std::string& text, int& width, int& height) {
  int w = 0, h = 0;
  char x = 0, rest = 0;
  // The fourth conversion catches trailing text, so exactly three matches are wanted: "1280x720"
  // gives 3, "1280x720p" gives 4 and "1280" gives 1. The outputs are assigned after this test, so
  // a refused text leaves the old size in place.
  if (std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || (x != 'x' && x != 'X') || w < 1 || h < 1 ||
      w > 16384 || h > 16384)
    return "expected WIDTHxHEIGHT in pixels (1 to 16384 each), like 1280x720; got '" + text + "'";
  width = w;
  height = h;
  return {};
}

// The device's data directory for a package: $XDG_DATA_HOME/gamehost/<stem>,
// else ~/.local/share/gamehost/<stem>, else one under the temporary directory.
fs::path defaultDataDir(const fs::path& package) {
  // A variable that is set but empty counts as unset and falls through to the next choice.
  fs::path base;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = fs::path(home) / ".local" / "share";
  } else {
    base = fs::temp_directory_path();
  }
  // Only the file's stem counts: /a/demo.zip and /b/demo.zip both map to gamehost/demo and share
  // their data.
  return base / "gamehost" / package.stem();
}

// Walks the tree depth first: an object's own widgets come before those of its children, in one
// flat list where "path" tells where each belongs. An object with several widgets gives several
// entries with the same path.
nlohmann::json widgetsJson(const gh::engine::GameObject& object) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& component : object.components()) {
    nlohmann::json entry{{"path", object.path()},
                         {"type", component->typeName()},
                         {"localPosition", {object.localPosition.x, object.localPosition.y, object.localPosition.z}}};
    if (auto* text = dynamic_cast<const gh::engine::Text*>(component.get())) {
      entry["text"] = text->text();
      entry["alignment"] = static_cast<int>(text->alignment);
    } else if (auto* image = dynamic_cast<const gh::engine::Image*>(component.get())) {
      entry["fillAmount"] = image->fillAmount();
    } else if (auto* raw = dynamic_cast<const gh::engine::RawImage*>(component.get())) {
      entry["color"] = {raw->color.r, raw->color.g, raw->color.b, raw->color.a};
      entry["size"] = {raw->width, raw->height};
      entry["texture"] = raw->texture ? nlohmann::json(raw->texture->name) : nlohmann::json();
    } else {
      // Other component types are left out, but the object's children are still visited below.
      continue;
    }
    list.push_back(std::move(entry));
  }
  for (const auto& child : object.children()) {
    // The temporary array returned by the call lives until the loop ends, so its entries can be
    // moved out instead of copied.
    for (auto& entry : widgetsJson(*child)) list.push_back(std::move(entry));
  }
  return list;
}

// Returns false if opening, writing or closing failed. The stream keeps its error state, so the
// single test at the end covers all three steps.
bool dumpUi(const gh::engine::Engine& engine, const std::string& file) {
  nlohmann::json all = nlohmann::json::array();
  for (const auto& root : engine.roots()) {
    for (auto& entry : widgetsJson(*root)) all.push_back(std::move(entry));
  }
  std::ofstream out(file, std::ios::trunc);
  out << all.dump(2) << "\n";
  // Closed here: a failing flush (a full disk) shows only then.
  out.close();
  return static_cast<bool>(out);
}

// What the console's panels show of this run.
ConsoleFacts consoleFacts(gh::lua::LuaHost& host) {
  ConsoleFacts facts;
  // Holds the host by reference, so the facts must not be used after the host is closed.
  // Player::run destroys the engine, and the console with it, before closeMain.
  facts.scriptMemory = [&host] {
    lua_State* L = host.state();
    // Lua reports whole kilobytes and the remaining bytes separately: 300 and 12 give 300 * 1024 +
    // 12 = 307212 bytes. Widening to 64 bits before multiplying keeps a large heap from
    // overflowing an int.
    return int64_t{lua_gc(L, LUA_GCCOUNT, 0)} * 1024 + lua_gc(L, LUA_GCCOUNTB, 0);
  };
  return facts;
}

// Ctrl-C ends the game like Application.Quit: after the current frame.
volatile sig_atomic_t interrupted = 0;

// Carries one run from checking the options to tearing everything down. The members hold what
// run() and loop() share: the frame number, the lockstep error, the parsed chat events and the two
// outputs.
class Player {
 public:
  // Keeps a reference to the options, so they must outlive the player.
  explicit Player(const Options& options) : options_(options), screen_(stderr), output_(options.output) {}

  // Returns 2 when an option or path is refused before the engine starts, 1 when the run started
  // but failed or ended too early, and 0 when the scripts were running at the end and the
  // requested dumps were written. The checks come first, so a bad command line creates no data
  // directory.
  int run() {
    if (const auto problem = gh::app::packageProblem(options_.package)) {
      std::fprintf(stderr, "gamehost run: %s\n", problem->c_str());
      return 2;
    }
    // Files written at exit are checked now, before a possibly long run.
    for (const auto& [option, path] : {std::pair{"--dump-ui", &options_.dumpUi}, std::pair{"--dump-gui", &options_.dumpGui}}) {
      if (path->empty()) continue;
      if (const auto problem = gh::app::outputPathProblem(*path)) {
        std::fprintf(stderr, "gamehost run: %s %s: %s\n", option, path->c_str(), problem->c_str());
        return 2;
      }
    }
    std::vector<gh::app::ScriptedPointerEvent> input;
    if (!options_.input.empty()) {
      try {
        input = gh::app::readInputScriptFile(options_.input);
      } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "gamehost run: --input %s\n", e.what());
        return 2;
      }
    }
    for (const std::string& text : options_.chatEvents) {
      try {
        const auto [name, args] = gh::app::splitChatEvent(text);
        // Stores a ready-made call under its name; deliverChatEvents invokes it later with the
        // scene's component.
        chatEvents_.push_back({name, gh::app::parseChatEvent(name, args)});
      } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "gamehost run: %s\n", e.what());
        return 2;
      }
    }
    if (const auto problem = output_.open(options_.screenWidth, options_.screenHeight)) {
      std::fprintf(stderr, "gamehost run: %s\n", problem->c_str());
      return 2;
    }
    std::error_code ec;
    const fs::path data = options_.data.empty() ? defaultDataDir(options_.package) : fs::path(options_.data);
    // A directory that already exists is not an error here, so later runs reuse the same data.
    fs::create_directories(data, ec);
    if (ec) {
      std::fprintf(stderr, "gamehost run: cannot create the data directory %s: %s\n", data.c_str(),
                   ec.message().c_str());
      return 2;
    }
    // Goes in before the host is opened, so log lines from installing the bindings already pass
    // through it.
    screen_.installLogSink();
    if (options_.logFrames) screen_.stampFrames(frame_);

    gh::android::Activity activity(fs::absolute(options_.package).string());
    // The activity is a local of this function, and the global pointer to it is cleared again
    // before returning.
    gh::android::Activity::setCurrent(&activity);
    gh::lua::LuaHost& host = gh::lua::LuaHost::openMain();
    // The script source and the bindings are set up before the boot component is created below.
    host.setSource(ScriptFileLoader::scriptSource());
    gh::script::installBindings(host);

    // Stays 1 unless the success branch below is reached, so a new way of ending counts as a
    // failure by default.
    int status = 1;
    {
      // The inner block makes the engine go away before the worker threads are drained and the
      // script host is closed.
      gh::engine::Engine engine;
      // The engine's form of the path: no trailing separator.
      const fs::path normal = data.lexically_normal();
      // Normalising keeps a final separator: "/tmp/data/" has no filename part, so its parent path
      // "/tmp/data" is taken. "/tmp/data" is used as it is.
      engine.persistentDataPath = (normal.has_filename() ? normal : normal.parent_path()).string();
      // The size is set before the loading screen is built from this engine.
      engine.screen.width = options_.screenWidth;
      engine.screen.height = options_.screenHeight;
      const gh::boot::LoadingScreen loading = gh::boot::makeLoadingScreen(engine);
      screen_.watch(loading.text, loading.bar);
      // Before the boot, so the console captures the boot's own lines.
      if (options_.console) engine.createObject("DebuggerX").AddComponent<DebuggerX>(consoleFacts(host));
      auto boot = engine.createObject("Main").AddComponent<Main>(options_.zip);

      loop(engine, *boot, input);
      // The loop already calls this when the scripts start; this call covers runs that end before
      // that.
      screen_.finish();
      // True when no dump was asked for. The dumps are taken before shutdown, while the scene
      // still exists.
      bool dumped = options_.dumpUi.empty() || dumpUi(engine, options_.dumpUi);
      if (!dumped) std::fprintf(stderr, "gamehost run: cannot write %s\n", options_.dumpUi.c_str());
      // A failure here clears the result, but a success does not set it, so an earlier failed
      // widget dump still counts.
      if (!options_.dumpGui.empty() && !gh::app::writeGuiDump(engine.gui.drawList(), options_.dumpGui)) {
        std::fprintf(stderr, "gamehost run: cannot write %s\n", options_.dumpGui.c_str());
        dumped = false;
      }
      // A picture is a by-product of the run: a screenshot that cannot be
      // written is reported in one line and leaves the run's status alone.
      output_.finish(engine);
      // Checked first: a lockstep wait that ran out makes the run fail even if the scripts were
      // already running.
      if (!lockstepError_.empty()) {
        std::fprintf(stderr, "gamehost run: %s\n", lockstepError_.c_str());
      } else if (boot->phase() == Main::Phase::Running) {
        status = dumped ? 0 : 1;
      } else if (boot->phase() == Main::Phase::Failed) {
        std::fprintf(stderr, "gamehost run: start-up failed: %s\n", boot->failure().c_str());
      } else {
        std::fprintf(stderr, "gamehost run: stopped before the scripts ran (start-up was still going on)\n");
      }
      engine.shutdown();
    }
    // Every background thread is told to stop: the socket worker and the
    // package reader end at their next poll, a running download is left
    // unfinished (its bytes stay for a resume). A thread stuck past the
    // deadline (a name lookup, say) is left to end with the process; nothing
    // it uses is destroyed at exit.
    for (const std::string& name : gh::WorkerRegistry::drain(kWorkerExitDeadline))
      gh::Log::warning("leaving the " + name + " thread running at exit");
    // Comes after the engine's destruction and the drain, so components and the workers that have
    // stopped are finished with the script state by now.
    gh::lua::LuaHost::closeMain();
    gh::android::Activity::setCurrent(nullptr);
    ScriptFileLoader::Instance().reset();
    return status;
  }

 private:
  void loop(gh::engine::Engine& engine, Main& boot, const std::vector<gh::app::ScriptedPointerEvent>& input) {
    // With the default 60 frames per second this is false; --fps 0 makes it true, and adding
    // --no-lockstep makes it false again. --lockstep turns it on at any rate.
    const bool lockstep = options_.lockstep || (options_.fps == 0 && !options_.noLockstep);
    const auto waitLimit = std::chrono::milliseconds(std::llround(options_.waitLimit * 1000));
    const auto start = Clock::now();
    // 60 gives about 16.7 ms per frame. Zero is handled apart, which avoids dividing by it and
    // later skips the sleep.
    const auto frameTime = options_.fps > 0 ? std::chrono::duration<double>(1.0 / options_.fps)
                                            : std::chrono::duration<double>(0);
    auto last = start;
    bool running = false;
    bool externalSent = false;
    bool chatEventsSent = false;
    for (int64_t frame = 0;; ++frame) {
      // The counter starts at 0, so a limit of 3 runs frames 0, 1 and 2.
      if (options_.frames && frame >= *options_.frames) break;
      if (lockstep) {
        // The wait comes before the clock is read, so the time spent in it counts towards both the
        // frame's delta and the --seconds limit.
        if (auto problem = gh::app::waitForLocalWork(waitLimit)) {
          lockstepError_ = std::move(*problem);
          break;
        }
      }
      const auto now = Clock::now();
      if (options_.seconds && std::chrono::duration<double>(now - start).count() >= *options_.seconds) break;
      // Stored as a count from 1, which leaves 0 to mean that no frame has begun.
      frame_.store(frame + 1, std::memory_order_relaxed);
      output_.beforeFrame(engine);
      // The delta is the real time between the starts of two frames. The first is measured from
      // the start of the loop, so it is close to zero unless a lockstep wait came first.
      engine.step(std::chrono::duration<double>(now - last).count());
      output_.afterFrame(engine);
      last = now;
      screen_.frame();
      if (boot.phase() == Main::Phase::Failed) break;
      // The flag makes this block run once, in the first frame that ends with the scripts running.
      if (boot.phase() == Main::Phase::Running && !running) {
        running = true;
        screen_.finish();
        // Replayed frames count from the first frame after Main returned, so
        // a tap means the same moment in the game however long start-up took.
        for (const auto& scripted : input) engine.input.queue(engine.frameCount() + scripted.frame, scripted.event);
      }
      // Sent once, in the same pass that first sees the scripts running, and ahead of any chat
      // events.
      if (running && !externalSent && !options_.external.empty()) {
        externalSent = true;
        boot.onExternalInterface(options_.external);
      }
      if (running && !chatEventsSent) {
        chatEventsSent = true;
        deliverChatEvents(engine);
      }
      // Tested after the step, so the current frame is complete. A signal that arrives during the
      // sleep is noticed after one more frame.
      if (engine.quitRequested() || interrupted) break;
      // The wake-up time counts from the frame's start, so work is deducted: at 60 frames per
      // second, 6 ms of work leaves about 10.7 ms of sleep. After a frame that took too long this
      // returns at once, and the lost time is not made up.
      if (frameTime.count() > 0) std::this_thread::sleep_until(now + std::chrono::duration_cast<Clock::duration>(frameTime));
    }
  }

  // Each under the frame guard, as the SDK's own delivery would run.
  void deliverChatEvents(gh::engine::Engine& engine) {
    if (chatEvents_.empty()) return;
    // The shared pointer keeps the component alive through all the events, even if a handler
    // removes it from the scene.
    const std::shared_ptr<gh::YmChat> chat = gh::app::findChat(engine);
    for (const auto& [name, event] : chatEvents_) {
      // Each event is reported on its own and the run goes on; its exit status does not change.
      if (!chat) {
        gh::Log::error("--chat-event " + name + ": no YmChat component in the scene");
        continue;
      }
      gh::guardFrameCall("YmChat." + name, [&] { event(*chat); });
    }
  }

  const Options& options_;
  gh::app::LoadingScreenPrinter screen_;
  // The frame being run (0 before the first), for frame-stamped log lines
  // from any thread.
  std::atomic<int64_t> frame_{0};
  // Empty unless a lockstep wait failed; run() uses that to choose the message and status.
  std::string lockstepError_;
  std::vector<std::pair<std::string, gh::app::ChatEvent>> chatEvents_;
  gh::app::FrameOutput output_;
};

// The callbacks share ownership of the options, which must outlive this function because parsing
// happens after it returns.
void setup(CLI::App& app, int& exitCode) {
  CLI::App* command = app.add_subcommand("run", "Boot a game package and run its scripts");
  auto options = std::make_shared<Options>();
  command->add_option("PACKAGE", options->package, "The package (a zip with assets/); the demo package by default");
  command->add_option("--data", options->data, "The device's data directory");
  // One setting with two spellings: the name after the exclamation mark stores false.
  command->add_flag("--zip,!--no-zip", options->zip,
                    "Unpack the script archive lua.zip when the package's cfg differs (default), or read the "
                    "scripts in place: data directory first, then the package");
  command->add_option("--frames", options->frames, "Stop after N frames")->check(gh::app::kNotNegative);
  command->add_option("--seconds", options->seconds, "Stop after S seconds")->check(gh::app::kNotNegative);
  command->add_option("--fps", options->fps, "Frames per second; 0 runs frames back to back")
      ->check(gh::app::kNotNegative)
      ->capture_default_str();
  // The handle is kept so that --no-lockstep can exclude it; giving both is a parse error.
  CLI::Option* lockstep =
      command->add_flag("--lockstep", options->lockstep,
                        "Before each frame, wait until the local background work (package and file reads, "
                        "decoding) handed off earlier has its result, so runs repeat frame for frame; network "
                        "work keeps its real timing (default with --fps 0)");
  command->add_flag("--no-lockstep", options->noLockstep, "Run frames without waiting for local work")
      ->excludes(lockstep);
  command->add_option("--wait-limit", options->waitLimit,
                      "Seconds a lockstep frame waits for local work before the run ends with an error")
      ->check(kWaitLimit)
      ->capture_default_str();
  command->add_flag("--log-frames", options->logFrames, "Prefix every log line with its frame: [Info] [f 42] ...");
  command
      ->add_option_function<std::string>(
          "--screen",
          [options](const std::string& size) {
            // Throwing here reports a bad size as a command-line error, before any player is made.
            if (std::string error = parseScreenSize(size, options->screenWidth, options->screenHeight); !error.empty())
              throw CLI::ValidationError("--screen", error);
          },
          "The screen size in pixels, WxH (default 1280x720); Screen and the canvas use it")
      ->type_name("WxH");
  command->add_option("--dump-ui", options->dumpUi, "Write the loading screen's widgets as JSON at exit");
  command->add_option("--dump-gui", options->dumpGui,
                      "Write the last frame's GUI controls (kind, text, rect, color, on, window) as JSON at exit");
  command->add_option("--screenshot", options->output.screenshot, "Write the last frame as a PNG file at exit")
      ->type_name("FILE");
  command
      ->add_option_function<std::pair<int64_t, std::string>>(
          "--screenshot-every",
          [options](const std::pair<int64_t, std::string>& every) {
            // Refused while parsing, so the frame interval is at least 1 whenever it is set here.
            if (every.first < 1) throw CLI::ValidationError("--screenshot-every", "N must be 1 or more");
            options->output.screenshotEvery = every.first;
            options->output.screenshotDir = every.second;
          },
          "Write every Nth frame as DIR/frame-NNNNNN.png (the engine's frame number)")
      ->type_name("N DIR");
  command->add_flag("--window", options->output.window,
                    "Show the frames in a desktop window; its mouse and touch drive the pointer, closing it quits");
  command->add_option("--input", options->input,
                      "Replay pointer events: one JSON object per line, {\"frame\": N, \"type\": "
                      "\"down\"|\"move\"|\"up\", \"x\": X, \"y\": Y} (frame 1 is the first frame after the main script's "
                      "Main returned; origin bottom left)");
  command->add_flag("--console", options->console,
                    "Add the debug console (frame-rate button, log, device facts, memory samples)");
  command->add_option("--external", options->external,
                      "A JSON text sent to the scripts' onExternalInterface once they run");
  // A list option would otherwise take the words after it as further events, the package path
  // among them. With extra arguments off, each --chat-event takes one word.
  command
      ->add_option("--chat-event", options->chatEvents,
                   "Deliver a chat event to the scene's YmChat once the scripts run: an entry point and its "
                   "arguments as a JSON array in one word, like --chat-event 'OnPlayCompletion [0, \"a.amr\"]' "
                   "(no arguments: just the name); may repeat")
      ->type_name("'NAME [JSON-ARGS]'")
      ->allow_extra_args(false);
  command->callback([options, &exitCode] {
    // The handler just sets a flag, which is all that can be done portably in a signal handler;
    // the loop does the stopping. It is installed in this callback, so other commands are not
    // affected.
    struct sigaction action {};
    action.sa_handler = [](int) { interrupted = 1; };
    sigaction(SIGINT, &action, nullptr);
    // The player is a temporary that lives until run() returns, and the captured pointer keeps its
    // options alive for that time.
    exitCode = Player(*options).run();
  });
}

const gh::app::CommandRegistrar registrar("run", &setup);

}  // namespace
