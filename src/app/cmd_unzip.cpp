// `gamehost unzip ZIP DIR [--password P]`: unpacks a zip archive into a
// directory with the boot's extraction task (LZMA.unzipFile), frame by frame
// on a headless engine, printing one line per progress report.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/commands.h"
#include "boot/LZMA.h"
#include "platform/Log.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"

namespace {

struct Options {
  std::string zip;
  std::string dir;
  std::string password;
};

struct Outcome {
  bool result = false;
  std::string error;
};

// The extraction task needs a component to run on, as the boot's does.
class Unpacker final : public gh::engine::Component {
 public:
  std::string typeName() const override { return "Unpacker"; }
};

void run(const Options& options, int& exitCode) {
  std::error_code ec;
  if (std::filesystem::is_directory(options.zip, ec)) {
    std::fprintf(stderr, "gamehost unzip: %s is a directory, not a zip archive\n", options.zip.c_str());
    exitCode = 1;
    return;
  }
  // The task logs the destination, the entry count and its error as info and
  // error lines; this tool prints those itself (the error comes back through
  // the completion), so only the other levels reach the terminal.
  gh::Log::setSink([](const std::string& message, const std::string& stack, gh::LogType type) {
    if (type == gh::LogType::Log || type == gh::LogType::Error) return;
    const std::string_view label = gh::logTypeLabel(type);
    std::fprintf(stderr, "[%.*s] %s\n%s", static_cast<int>(label.size()), label.data(), message.c_str(),
                 stack.empty() ? "" : (stack + "\n").c_str());
  });
  gh::engine::Engine engine;
  auto unpacker = engine.createObject("Unzip").AddComponent<Unpacker>();
  std::optional<Outcome> outcome;
  int32_t files = 0;
  // Held by the completion inside the task too: once only this copy is left,
  // the task is gone, with or without having completed.
  auto taskAlive = std::make_shared<char>();
  unpacker->StartCoroutine(LZMA::unzipFile(
      options.zip, options.dir, options.password,
      [&outcome, taskAlive](bool result, std::string error) { outcome = Outcome{result, std::move(error)}; },
      [&files](std::string name, int32_t current, int32_t total) {
        files = current;
        std::printf("[%d/%d] %s\n", current, total, name.c_str());
      }));
  while (!outcome && taskAlive.use_count() > 1) engine.step(gh::engine::Engine::kFixedDeltaTime);
  if (!outcome) outcome = Outcome{false, "the unpack task ended without a result; see the log above"};
  if (!outcome->result) {
    std::fprintf(stderr, "gamehost unzip: %s\n", outcome->error.c_str());
    exitCode = 1;
    return;
  }
  std::printf("unpacked %d files into %s in %lld frames\n", files, options.dir.c_str(),
              static_cast<long long>(engine.frameCount()));
  exitCode = 0;
}

void setup(CLI::App& app, int& exitCode) {
  CLI::App* command = app.add_subcommand("unzip", "Unpack a zip archive the way the boot unpacks lua.zip");
  auto options = std::make_shared<Options>();
  command->add_option("ZIP", options->zip, "Zip archive to unpack")->required();
  command->add_option("DIR", options->dir, "Destination directory (created when missing)")->required();
  command->add_option("--password", options->password, "Password of an encrypted archive");
  command->callback([options, &exitCode] { run(*options, exitCode); });
}

const gh::app::CommandRegistrar registrar("unzip", &setup);

}  // namespace
