#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "app/commands.h"

namespace gh::app {
namespace {
std::map<std::string, CommandSetup>& registry() {
  static std::map<std::string, CommandSetup> commands;
  return commands;
}

// Names an unknown command or subcommand ("lzma foo") and the ones there are,
// instead of CLI11's "A subcommand is required".
std::string unknownCommand(CLI::App& app, int argc, char** argv) {
  CLI::App* level = &app;
  std::string path;
  for (int i = 1; i < argc && argv[i][0] != '-'; ++i) {
    const std::vector<CLI::App*> commands = level->get_subcommands([](CLI::App*) { return true; });
    if (commands.empty()) break;
    const std::string word = argv[i];
    const auto known = std::find_if(commands.begin(), commands.end(), [&](CLI::App* c) { return c->get_name() == word; });
    if (known == commands.end()) {
      std::string names;
      for (CLI::App* c : commands) names += (names.empty() ? "" : ", ") + c->get_name();
      return "gamehost: unknown command '" + path + word + "' (the commands: " + names + "; see gamehost " + path +
             "--help)";
    }
    level = *known;
    path += word + " ";
  }
  return {};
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
  if (const std::string unknown = gh::app::unknownCommand(app, argc, argv); !unknown.empty()) {
    std::fprintf(stderr, "%s\n", unknown.c_str());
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
