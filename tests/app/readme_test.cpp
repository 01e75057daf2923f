// The README's examples, run exactly as printed: every ```sh block of
// README.md runs in bash from a fresh folder that stands for the checkout
// (its `build` is this build), and the lines of the plain ``` block right
// after it must show in its output. Editing an example edits the test.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/ZipFixture.h"

namespace {

namespace fs = std::filesystem;
using gh::test::TempDir;

struct Example {
  int line = 0;  // where the block starts in README.md
  std::string script;
  std::vector<std::string> expected;
};

std::vector<Example> examplesOf(const std::string& readme) {
  std::vector<Example> examples;
  std::istringstream in(readme);
  std::string line;
  int number = 0;
  enum { Text, Script, Output } state = Text;
  bool outputMayFollow = false;
  while (std::getline(in, line)) {
    ++number;
    if (state == Text) {
      if (line == "```sh") {
        examples.push_back({number, "", {}});
        state = Script;
      } else if (line == "```" && outputMayFollow) {
        state = Output;
      } else if (line.rfind("```", 0) == 0 || line.rfind("#", 0) == 0) {
        outputMayFollow = false;
      }
      continue;
    }
    if (line == "```") {
      outputMayFollow = state == Script;
      state = Text;
      continue;
    }
    if (state == Script) examples.back().script += line + "\n";
    if (state == Output && !line.empty()) examples.back().expected.push_back(line);
  }
  return examples;
}

TEST(Readme, ExamplesRunAsPrinted) {
  const std::vector<Example> examples = examplesOf(gh::test::readFile(GH_SOURCE_DIR "/README.md"));
  // The package example and the sample bundle; a README without them has lost them.
  ASSERT_GE(examples.size(), 2u);
  for (const Example& example : examples) {
    SCOPED_TRACE("README.md line " + std::to_string(example.line) + ":\n" + example.script);
    TempDir dir;
    fs::create_directory_symlink(GH_BUILD_DIR, dir.path() / "build");
    fs::create_directory(dir.path() / "home");
    gh::test::writeFile(dir / "example.sh", example.script);
    // The player's default data directory goes under the test's own folder;
    // the timeout ends an example that hangs.
    const std::string command = "cd '" + dir.path().string() + "' && HOME='" + (dir / "home") +
                                "' XDG_DATA_HOME= timeout 60 bash -eo pipefail example.sh >output 2>&1";
    const int status = std::system(command.c_str());
    const std::string output = gh::test::readFile(dir / "output");
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
    for (const std::string& expected : example.expected) EXPECT_NE(output.find(expected), std::string::npos) << output;
  }
}

}  // namespace
