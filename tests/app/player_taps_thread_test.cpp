// The demo's button over a cube, tapped by a replayed --input script: the
// button takes the tap on it, the cube only the tap beside the button.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/TempDir.h"
#include "app/ChildProcess.h"

namespace {

using gh::test::runGamehost;
using gh::test::TempDir;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(PlayerTaps, TheButtonTakesItsTapAndTheCubeOnlyTheOneBesideIt) {
  TempDir dir;
  const std::string taps = std::string(GH_SOURCE_DIR) + "/examples/demo/taps.jsonl";
  // The run gets no package path, so it plays the demo; the script path is built from the source
  // directory, which makes the test independent of where it is started.
  const auto run = runGamehost({"run", "--data", dir / "data", "--fps", "0", "--seconds", "60", "--input", taps},
                               {"DEMO_ECHO_PORT=1", "DEMO_DOWNLOAD_URL=", "DEMO_WAIT_FOR_TAPS=1"});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(contains(run.output, "demo: the button was pressed by a tap")) << run.output;
  // The script's tap beside the button lands at (640, 250). The pointer going down and the
  // finished tap are reported by separate lines, so both are checked.
  EXPECT_TRUE(contains(run.output, "demo: the cube felt the pointer go down at (640, 250, 0)")) << run.output;
  EXPECT_TRUE(contains(run.output, "demo: the cube was tapped at (640, 250) beside the button")) << run.output;
  // The closing bracket is left out of the search, so it would catch "(640, 360)" as well as a
  // position with a third coordinate, "(640, 360, 0)".
  EXPECT_FALSE(contains(run.output, "(640, 360")) << "the tap on the button reached the cube: " << run.output;
  EXPECT_TRUE(contains(run.output, "demo: all steps done, quitting")) << run.output;
}

TEST(PlayerTaps, WithoutTapsTheDemoDoesNotWaitForThem) {
  TempDir dir;
  const auto run = runGamehost({"run", "--data", dir / "data", "--fps", "0", "--seconds", "60"},
                               {"DEMO_ECHO_PORT=1", "DEMO_DOWNLOAD_URL=", "DEMO_WAIT_FOR_TAPS="});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(contains(run.output, "demo: a button over a cube waits for taps")) << run.output;
  // The text stops before "by a tap", so a press reported in other words after it would fail the
  // test too.
  EXPECT_FALSE(contains(run.output, "demo: the button was pressed")) << run.output;
  EXPECT_TRUE(contains(run.output, "demo: all steps done, quitting")) << run.output;
}

}  // namespace
