#include <cstdio>
#include <iostream>
#include <map>
#include <string>

#include "app/commands.h"

namespace gh::app {
namespace {
std::map<std::string, CommandSetup>& registry() {
  static std::map<std::string, CommandSetup> commands;
  return commands;
}

// Names the unknown command instead of CLI11's "A subcommand is required".
bool isUnknownCommand(const std::string& word) { return !word.starts_with("-") && !registry().contains(word); }

std::string commandList() {
  std::string list;
  for (const auto& entry : registry()) list += (list.empty() ? "" : ", ") + entry.first;
  return list;
}

// A tool whose output did not reach standard output (a full disk) did not do
// its job, whatever it returned.
int withOutputChecked(int exitCode) {
  std::cout.flush();
  const bool flushed = std::fflush(stdout) == 0;
  if (flushed && !std::ferror(stdout) && std::cout) return exitCode;
  std::fprintf(stderr, "gamehost: cannot write to standard output\n");
  return exitCode == 0 ? 1 : exitCode;
}

}  // namespace

CommandRegistrar::CommandRegistrar(const char* name, CommandSetup setup) { registry()[name] = setup; }

}  // namespace gh::app

int main(int argc, char** argv) {
  CLI::App app{"gamehost: the native host of a Lua-scripted game"};
  app.require_subcommand(1);
  int exitCode = 0;
  for (const auto& [name, setup] : gh::app::registry()) setup(app, exitCode);
  if (argc > 1 && gh::app::isUnknownCommand(argv[1])) {
    std::fprintf(stderr, "gamehost: unknown command '%s' (the commands: %s; see gamehost --help)\n", argv[1],
                 gh::app::commandList().c_str());
    return 2;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help prints and exits 0; any other command-line error exits 2, like a
    // wrong package or output path found before anything runs.
    return app.exit(e) == 0 ? 0 : 2;
  }
  return gh::app::withOutputChecked(exitCode);
}
