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

// For number options that must not be negative. CLI11's NonNegativeNumber
// names the largest double (309 digits) as the bound in its message.
inline const CLI::Validator kNotNegative(
    [](std::string& value) -> std::string {
      double number = 0;
      if (CLI::detail::lexical_cast(value, number) && number >= 0) return {};
      return "must be a number, 0 or more (got " + value + ")";
    },
    "NONNEGATIVE", "NOT_NEGATIVE");

}  // namespace gh::app
