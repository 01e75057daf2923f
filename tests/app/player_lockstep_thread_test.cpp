// Lockstep runs of the player: the demo's frame-stamped log is the same on
// every run, also beside busy cores, every local completion comes in the
// frame after its request, and a worker that does not finish ends the run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/ChildProcess.h"
#include "support/SampleBundle.h"
#include "support/TempDir.h"
#include "support/ZipFixture.h"

namespace {

using gh::test::runGamehost;
using gh::test::TempDir;

constexpr int kDemoRuns = 20;
// Boots run side by side, a few at a time.
constexpr int kRunsAtOnce = 4;

// The socket step's lines carry a network result (connect failed, after the
// kernel's own time), and the last line waits for that step.
bool carriesNetworkResult(const std::string& line) {
  return line.find("SocketManager") != std::string::npos || line.find("AddressFamily") != std::string::npos ||
         line.find("echo server") != std::string::npos;
}

// Removes every frame stamp ("[f 12] ") from `line`.
void dropFrameStamps(std::string& line) {
  for (size_t at = 0; (at = line.find("[f ", at)) != std::string::npos;) {
    size_t end = at + 3;
    while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end]))) ++end;
    if (end > at + 3 && line.compare(end, 2, "] ") == 0)
      line.erase(at, end + 2 - at);
    else
      at = end;
  }
}

// The log as two runs can compare it: the data directory's path replaced,
// network lines dropped, and the frame stamp of the line that waits for the
// network step removed.
std::string comparable(const std::string& output, const std::string& data) {
  std::istringstream in(output);
  std::string line, out;
  while (std::getline(in, line)) {
    if (carriesNetworkResult(line)) continue;
    for (size_t at; (at = line.find(data)) != std::string::npos;) line.replace(at, data.size(), "DATA");
    if (line.find("all steps done") != std::string::npos) dropFrameStamps(line);
    out += line + "\n";
  }
  return out;
}

// Keeps one core busy while it lives.
class CpuBurner {
 public:
  CpuBurner()
      : thread_([this] {
          volatile uint64_t sink = 0;
          while (!stop_.load(std::memory_order_relaxed)) sink = sink + 1;
        }) {}
  ~CpuBurner() {
    stop_.store(true);
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(PlayerLockstep, DemoLogIsTheSameFrameForFrameOnEveryRun) {
  TempDir dir;
  std::vector<gh::test::ChildResult> results(kDemoRuns);
  for (int batch = 0; batch < kDemoRuns; batch += kRunsAtOnce) {
    // Every other batch runs beside two busy cores.
    std::optional<CpuBurner> burners[2];
    if (batch / kRunsAtOnce % 2 == 1)
      for (auto& burner : burners) burner.emplace();
    std::vector<std::thread> boots;
    for (int run = batch; run < std::min(batch + kRunsAtOnce, kDemoRuns); ++run)
      boots.emplace_back([&, run] {
        results[run] = runGamehost({"run", "--data", dir / ("data" + std::to_string(run)), "--lockstep", "--fps", "0",
                                    "--log-frames"},
                                   {"DEMO_ECHO_PORT=1", "DEMO_DOWNLOAD_URL="});
      });
    for (auto& boot : boots) boot.join();
  }
  std::string first;
  for (int run = 0; run < kDemoRuns; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    ASSERT_EQ(results[run].exitCode, 0) << results[run].output;
    const std::string log = comparable(results[run].output, dir / ("data" + std::to_string(run)));
    if (run == 0) {
      first = log;
      ASSERT_NE(first.find("[Info] [f 1] --------->Start"), std::string::npos) << first;
      ASSERT_NE(first.find("demo: decoded sample.bundle"), std::string::npos) << first;
    } else {
      ASSERT_EQ(log, first);
    }
  }
}

// Reads a packaged file on the package reader while the decode worker
// decodes the unpacked bundle, then reads a file on the decode worker; each
// step logs the frame of its request and of its completion.
const char* const kSteps = R"(
local left = 2
local function stamp(what) print(what .. " in frame " .. Time.frameCount) end
local function finished() left = left - 1 if left == 0 then Application.Quit() end end
function Main()
  local reads = GameObject.New("reads"):AddComponent(typeof(AndroidZip))
  stamp("read requested")
  reads:unzip("data.txt", false, "", function(path, err, data)
    print("read " .. data.Length .. " bytes")
    stamp("read done")
    finished()
  end)
  local misc = GameObject.New("decode"):AddComponent(typeof(Misc))
  stamp("decode requested")
  misc:read(Application.persistentDataPath .. "/sample.bundle", "tag", nil, false, 4, function(err, tag, info)
    print("decoded " .. tostring(err) .. " " .. info.a .. "x" .. info.b)
    stamp("decode done")
    stamp("file requested")
    misc:readFile(Application.persistentDataPath .. "/src/Lua/Main.lua", "file", function(err)
      print("file read " .. tostring(err))
      stamp("file done")
      finished()
    end)
  end)
end
)";

int frameOf(const std::string& output, const std::string& what) {
  const std::string key = what + " in frame ";
  const size_t at = output.find(key);
  if (at == std::string::npos) {
    ADD_FAILURE() << "no line '" << what << "' in:\n" << output;
    return -1;
  }
  return std::stoi(output.substr(at + key.size()));
}

std::string asText(const gh::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A 2 x 4 RGBA texture in a bundle.
std::string textureBundle() {
  gh::fixtures::SampleBundle bundle;
  gh::fixtures::TextureObjectFields texture;
  texture.width = 2;
  texture.height = 4;
  texture.pixels = gh::Bytes(2 * 4 * 4, 7);
  bundle.textures.push_back(texture);
  return asText(gh::fixtures::sampleBundle(bundle));
}

// A game whose lua.zip holds `script` as Main.lua and the bundle.
void writeGame(const TempDir& dir, const std::string& script) {
  const std::string scripts =
      gh::test::zipBytes({{"cfg", "v1"}, {"src/Lua/Main.lua", script}, {"sample.bundle", textureBundle()}});
  gh::test::writeZip(dir / "game.apk",
                     {{"assets/cfg", "v1"}, {"assets/lua.zip", scripts}, {"assets/data.txt", "packaged data"}});
}

TEST(PlayerLockstep, EachLocalCompletionComesInTheFrameAfterItsRequest) {
  TempDir dir;
  writeGame(dir, kSteps);
  std::vector<int> firstFrames;
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    // A fresh data directory: every run unpacks. --fps 0 alone runs lockstep.
    const auto result = runGamehost({"run", dir / "game.apk", "--data", dir / ("data" + std::to_string(run)),
                                     "--fps", "0", "--log-frames", "--frames", "1000"});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    // The boot requests the version file in frame 1 and the archive in the
    // frame that file came (2); the unpack starts in the frame after that.
    EXPECT_NE(result.output.find("[Info] [f 1] --------->setup"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("[Info] [f 3] zip totalNum:3"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("read 13 bytes"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("decoded nil 2x4"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("file read nil"), std::string::npos) << result.output;
    const std::vector<int> frames{frameOf(result.output, "read requested"), frameOf(result.output, "read done"),
                                  frameOf(result.output, "decode requested"), frameOf(result.output, "decode done"),
                                  frameOf(result.output, "file requested"), frameOf(result.output, "file done")};
    EXPECT_EQ(frames[1], frames[0] + 1);
    EXPECT_EQ(frames[3], frames[2] + 1);
    EXPECT_EQ(frames[5], frames[4] + 1);
    if (run == 0) firstFrames = frames;
    EXPECT_EQ(frames, firstFrames);
  }
}

// The decode worker writes its output to a FIFO that nobody reads: it is held
// in the open until the test opens the other end.
const char* const kHeldDecode = R"(
function Main()
  local misc = GameObject.New("decode"):AddComponent(typeof(Misc))
  misc:read(Application.persistentDataPath .. "/sample.bundle", "tag", os.getenv("GATE"), false, 4, function(err)
    print("decode done " .. tostring(err))
    Application.Quit()
  end)
end
)";

TEST(PlayerLockstep, AWorkerHeldPastTheWaitLimitEndsTheRunNamingIt) {
  TempDir dir;
  writeGame(dir, kHeldDecode);
  const std::string gate = dir / "gate";
  ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
  int reader = -1;
  const auto result = runGamehost(
      {"run", dir / "game.apk", "--data", dir / "data", "--fps", "0", "--wait-limit", "0.2"}, {"GATE=" + gate},
      [&](const std::string& output) {
        // The run gave up: let the worker go, so it ends before the exit.
        if (reader < 0 && output.find("gamehost run: lockstep") != std::string::npos)
          reader = ::open(gate.c_str(), O_RDONLY | O_NONBLOCK);
        return false;
      });
  if (reader >= 0) ::close(reader);
  EXPECT_EQ(result.exitCode, 1) << result.output;
  EXPECT_NE(result.output.find("gamehost run: lockstep: waited 200 ms for local work that did not finish: decode worker\n"),
            std::string::npos)
      << result.output;
  EXPECT_EQ(result.output.find("decode done"), std::string::npos) << result.output;
  EXPECT_GE(reader, 0) << result.output;
}

}  // namespace
