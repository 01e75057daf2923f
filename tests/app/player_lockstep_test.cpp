// Lockstep runs of the player: the demo's frame-stamped log is the same on
// every run, also beside a CPU-burning thread, and every local completion
// comes in the frame after its request.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/ChildProcess.h"
#include "package/ZipFixture.h"
#include "support/TempDir.h"

namespace {

using gh::test::runGamehost;
using gh::test::TempDir;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kDemoRuns = 5;  // each sanitized run costs many times more
#else
constexpr int kDemoRuns = 20;
#endif

// The socket step's lines carry a network result (connect failed, after the
// kernel's own time), and the last line waits for that step.
bool carriesNetworkResult(const std::string& line) {
  return line.find("SocketManager") != std::string::npos || line.find("AddressFamily") != std::string::npos ||
         line.find("echo server") != std::string::npos;
}

// The log as two runs can compare it: the data directory's path replaced,
// network lines dropped, and the frame stamp of the line that waits for the
// network step removed.
std::string comparable(const std::string& output, const std::string& data) {
  static const std::regex stamp(R"(\[f [0-9]+\] )");
  std::istringstream in(output);
  std::string line, out;
  while (std::getline(in, line)) {
    if (carriesNetworkResult(line)) continue;
    for (size_t at; (at = line.find(data)) != std::string::npos;) line.replace(at, data.size(), "DATA");
    if (line.find("all steps done") != std::string::npos) line = std::regex_replace(line, stamp, "");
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
  std::string first;
  for (int run = 0; run < kDemoRuns; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const std::string data = dir / ("data" + std::to_string(run));
    std::optional<CpuBurner> burner;
    if (run % 2 == 1) burner.emplace();
    const auto result = runGamehost({"run", "--data", data, "--lockstep", "--fps", "0", "--log-frames"},
                                    {"DEMO_ECHO_PORT=1", "DEMO_DOWNLOAD_URL="});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::string log = comparable(result.output, data);
    if (run == 0) {
      first = log;
      ASSERT_NE(first.find("[Info] [f 1] --------->Start"), std::string::npos) << first;
      ASSERT_NE(first.find("demo: decoded sample.bundle"), std::string::npos) << first;
    } else {
      ASSERT_EQ(log, first);
    }
  }
}

// Reads a packaged file, decodes a (bad) bundle, then reads a file on the
// decode worker; each step logs the frame of its request and completion.
const char* const kSteps = R"(
local left = 2
local function stamp(what) print(what .. " in frame " .. Time.frameCount) end
local function finished() left = left - 1 if left == 0 then Application.Quit() end end
function Main()
  local reads = GameObject.New("reads"):AddComponent(typeof(AndroidZip))
  stamp("read requested")
  reads:unzip("data.txt", false, "", function(path, err, data) stamp("read done") finished() end)
  local misc = GameObject.New("decode"):AddComponent(typeof(Misc))
  stamp("decode requested")
  local bytes = SevenZip.Compression.LZMA.SevenZipHelper.Compress("not a bundle")
  misc:readBuffer(bytes, "tag", nil, false, 0, function()
    stamp("decode done")
    stamp("file requested")
    misc:readFile(Application.persistentDataPath .. "/src/Lua/Main.lua", "file", function(err)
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

TEST(PlayerLockstep, EachLocalCompletionComesInTheFrameAfterItsRequest) {
  TempDir dir;
  gh::test::writeZip(dir / "lua.zip", {{"cfg", "v1"}, {"src/Lua/Main.lua", kSteps}});
  gh::test::writeZip(dir / "game.apk", {{"assets/cfg", "v1"},
                                        {"assets/lua.zip", gh::test::readFileText(dir / "lua.zip")},
                                        {"assets/data.txt", "packaged data"}});
  std::vector<int> firstFrames;
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    // A fresh data directory: every run unpacks.
    const auto result = runGamehost({"run", dir / "game.apk", "--data", dir / ("data" + std::to_string(run)),
                                     "--fps", "0", "--log-frames", "--frames", "1000"});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    // The boot requests the version file in frame 1 and the archive in the
    // frame that file came (2); the unpack starts in the frame after that.
    EXPECT_NE(result.output.find("[Info] [f 1] --------->setup"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("[Info] [f 3] zip totalNum:"), std::string::npos) << result.output;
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

}  // namespace
