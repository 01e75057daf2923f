// `make run` stays light: it installs only the build and runtime packages and
// builds only the player. The build is configured here as the Makefile's run
// rule does, with GoogleTest and Google Benchmark made unfindable, and the
// commands behind the `player` target are read without running them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/ZipFixture.h"

namespace {

using gh::test::TempDir;

struct Shell {
  // Stays -1 when the command did not exit normally, for instance when a signal killed it, so a
  // check against 0 fails then too.
  int status = -1;
  std::string output;
};

// The parentheses make the redirection cover the whole command, even one with several parts. Each
// call overwrites the same `output` file in `dir`, so its text is read back before returning.
Shell shell(const TempDir& dir, const std::string& command) {
  const int raw = std::system(("cd '" + dir.path().string() + "' && (" + command + ") >output 2>&1").c_str());
  // std::system returns a wait status, not the exit code: on Linux an exit with 3 arrives as 768,
  // and WEXITSTATUS turns it back into 3.
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, gh::test::readFile(dir / "output")};
}

// A final newline adds no empty entry: "a\nb\n" gives "a" and "b".
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(MakeRun, InstallsOnlyTheRuntimeGroup) {
  TempDir dir;
  const std::string deps = "bash '" GH_SOURCE_DIR "/scripts/deps.sh' --list ";
  const Shell run = shell(dir, deps + "run");
  const Shell test = shell(dir, deps + "test");
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_EQ(test.status, 0) << test.output;
  const std::vector<std::string> runPackages = lines(run.output);
  const std::vector<std::string> testList = lines(test.output);
  const std::set<std::string> testPackages(testList.begin(), testList.end());
  for (const char* testOnly : {"libgtest-dev", "libgmock-dev", "libbenchmark-dev", "nginx", "clang", "lzma-alone"}) {
    // Compares whole lines, so a longer package name that merely contains this one does not count.
    EXPECT_EQ(std::count(runPackages.begin(), runPackages.end(), testOnly), 0) << testOnly;
    EXPECT_TRUE(testPackages.count(testOnly)) << testOnly;
  }
  for (const std::string& p : runPackages) EXPECT_TRUE(testPackages.count(p)) << p << " is missing from the test group";
  EXPECT_NE(shell(dir, deps + "nonsense").status, 0);

  const std::string makefile = gh::test::readFile(GH_SOURCE_DIR "/Makefile");
  // The "\n" pins the end of the line: another argument after `run` would fail the match.
  EXPECT_TRUE(contains(makefile, "bash scripts/deps.sh run\n")) << makefile;
  EXPECT_TRUE(contains(makefile, "-DBUILD_TESTING=OFF -DGH_BUILD_BENCH=OFF")) << makefile;
  EXPECT_TRUE(contains(makefile, "--target player\n")) << makefile;
}

TEST(MakeRun, BuildsThePlayerWithoutTestLibraries) {
  TempDir dir;
  // The two DISABLE_FIND_PACKAGE switches make find_package report the libraries as absent even on
  // a machine that has them, so a player that required either would fail to configure here.
  const Shell configure =
      shell(dir, "'" GH_CMAKE "' -S '" GH_SOURCE_DIR "' -B build -G Ninja -DCMAKE_MAKE_PROGRAM='" GH_NINJA
                 "' -DBUILD_TESTING=OFF -DGH_BUILD_BENCH=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON"
                 " -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON");
  ASSERT_EQ(configure.status, 0) << configure.output;
  // Needs the build directory configured above. Ninja also lists the commands of everything the
  // target depends on, so a test library pulled in indirectly would show up.
  const Shell commands = shell(dir, "'" GH_NINJA "' -C build -t commands player");
  ASSERT_EQ(commands.status, 0) << commands.output;
  // The player, libreader.so and the demo package with its sample bundle.
  for (const char* part : {"-o src/app/gamehost ", "libreader.so", "write_sample_bundle", "lzma compress --memory",
                           "demo.apk"})
    EXPECT_TRUE(contains(commands.output, part)) << part;
  // The space after `_test` limits the match to words ending there, such as an output name;
  // `x_test.cpp` would not match.
  for (const char* part : {"gtest", "gmock", "benchmark", "_test ", "lzma_alone", "nginx"})
    EXPECT_FALSE(contains(commands.output, part)) << part;
}

}  // namespace
