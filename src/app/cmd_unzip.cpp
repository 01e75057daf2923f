// `gamehost unzip ZIP DIR [--password P]`: unpacks a zip archive into a
// directory with the boot's extraction task (LZMA.unzipFile), frame by frame
// on a headless engine, printing one line per progress report.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "app/commands.h"
#include "boot/LZMA.h"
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
