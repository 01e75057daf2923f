// The gamehost executable's subcommands.
//
// Each tool lives in its own cmd_<name>.cpp and registers a setup function
// with a file-scope `CommandRegistrar`; main() adds them in name order.
#pragma once

#include <CLI/CLI.hpp>

namespace gh::app {

// Adds one subcommand to `app`; its callback stores the process exit status
// in `exitCode`.
using CommandSetup = void (*)(CLI::App& app, int& exitCode);

struct CommandRegistrar {
  CommandRegistrar(const char* name, CommandSetup setup);
};

}  // namespace gh::app
