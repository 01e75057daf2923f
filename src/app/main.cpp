#include <map>
#include <string>

#include "app/commands.h"

namespace gh::app {
namespace {
std::map<std::string, CommandSetup>& registry() {
  static std::map<std::string, CommandSetup> commands;
  return commands;
}
}  // namespace

CommandRegistrar::CommandRegistrar(const char* name, CommandSetup setup) { registry()[name] = setup; }

}  // namespace gh::app

int main(int argc, char** argv) {
  CLI::App app{"gamehost: the native host of a Lua-scripted game"};
  app.require_subcommand(1);
  int exitCode = 0;
  for (const auto& [name, setup] : gh::app::registry()) setup(app, exitCode);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help prints and exits 0; any other command-line error exits 2, like a
    // wrong package or output path found before anything runs.
    return app.exit(e) == 0 ? 0 : 2;
  }
  return exitCode;
}
