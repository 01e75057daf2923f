// Feeds hostile zip archives to the extraction tasks as the boot runs them:
// SaveZip over bytes in memory, unzipFile over a file, and unzip over a
// file:// request, the two tasks driven frame by frame on a headless engine.
// Every archive must end in a completion (true or false with an error), and
// nothing may be written outside the destination folder.
//
// The first input byte picks the operation and whether a password is given;
// the rest is the archive.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "FuzzSupport.h"
#include "boot/LZMA.h"
#include "platform/Log.h"
#include "platform/engine/Component.h"
#include "platform/engine/Engine.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

using gh::fuzz::check;

// The scratch folder (the archive and the destination `out`) and the
// engine that runs the tasks.
struct Scratch {
  Scratch() {
    gh::Log::setSink(nullptr);
    owner = engine.createObject("Boot").AddComponent<gh::engine::Component>();
  }
  gh::test::TempDir dir;
  gh::engine::Engine engine;
  std::shared_ptr<gh::engine::Component> owner;
};

// Only the archive and `out` may be in the scratch folder afterwards.
void checkNothingOutside(const fs::path& dir) {
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    check(name == "out" || name == "in.zip");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Scratch scratch;
  if (size == 0) return 0;
  const fs::path archive = scratch.dir.path() / "in.zip";
  const fs::path out = scratch.dir.path() / "out";
  const std::string password = data[0] & 4 ? "secret" : "";
  const gh::Bytes bytes(data + 1, data + size);

  const int operation = data[0] % 3;
  if (operation == 0) {
    LZMA::SaveZip(out.string(), gh::makeByteArray(bytes), password);
  } else {
    gh::test::writeFile(archive, bytes);
    std::optional<bool> result;
    LZMA::Completion done = [&](bool ok, std::string error) {
      check(!result);
      check(ok == error.empty());
      result = ok;
    };
    scratch.owner->StartCoroutine(operation == 1
                                      ? LZMA::unzipFile(archive.string(), out.string(), password, done, {})
                                      : LZMA::unzip("file://" + archive.string(), out.string(), password, done, {}));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    while (!result && std::chrono::steady_clock::now() < deadline) scratch.engine.step(0.016);
    check(result.has_value());
  }
  checkNothingOutside(scratch.dir.path());
  std::error_code ignored;
  fs::remove_all(out, ignored);
  fs::remove(archive, ignored);
  return 0;
}
