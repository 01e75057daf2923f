// `gamehost lzma`: compress, decompress and identify LZMA files in either
// profile (file profile by default, the scripts' in-memory one with --memory).
// The library calls log a refused file and return; the tool checks first and
// exits 1 with the reason, so a script sees that nothing was written.
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/commands.h"
#include "boot/SevenZipHelper.h"
#include "platform/WholeFile.h"

namespace {

// Filled by whichever of the three subcommands is parsed; `test` sets `in` alone.
struct Options {
  std::string in;
  std::string out;
  bool memory = false;
};

// Runs `body`, turning an exception into a one-line error and exit status 1.
template <typename F>
void guarded(int& exitCode, F body) {
  try {
    body();
    // Reached only once the body has returned; a throw skips it and the handler stores 1.
    exitCode = 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gamehost: %s\n", e.what());
    exitCode = 1;
  }
}

namespace lz = gh::lzma;

struct KnownProfile {
  const lz::Profile* profile;
  const char* name;
};

// The profile whose header `head` starts with, if any.
std::optional<KnownProfile> profileOf(const gh::Bytes& head) {
  if (lz::startsWithHeader(head, lz::kMemoryProfile)) return KnownProfile{&lz::kMemoryProfile, "memory profile"};
  if (lz::startsWithHeader(head, lz::kFileProfile)) return KnownProfile{&lz::kFileProfile, "file profile"};
  return std::nullopt;
}

// Refuses input that already carries either header: compressing it again
// only hides the script inside a second layer.
void compress(const Options& options) {
  if (const auto found = profileOf(gh::readFileHead(options.in, lz::kHeaderSize)))
    throw std::runtime_error(options.in + " is already compressed (" + found->name + ")");
  lz::compressFile(options.in, options.out, options.memory ? lz::kMemoryProfile : lz::kFileProfile);
}

// Either profile decodes: the header says which one the file uses.
void decompress(const Options& options) {
  const auto found = profileOf(gh::readFileHead(options.in, lz::kHeaderSize));
  if (!found) throw std::runtime_error(options.in + " is not an LZMA file of either profile");
  lz::decompressFile(options.in, options.out, *found->profile);
}

// One line naming the profile and the declared size, or "not compressed".
std::string describe(const std::string& path) {
  const gh::Bytes head = gh::readFileHead(path, lz::kHeaderSize + lz::kSizeFieldSize);
  const auto found = profileOf(head);
  if (!found) return "not compressed";
  if (head.size() < lz::kHeaderSize + lz::kSizeFieldSize) throw std::runtime_error(lz::text::kCantRead);
  uint64_t size = 0;
  for (size_t i = 0; i < lz::kSizeFieldSize; ++i) size |= static_cast<uint64_t>(head[lz::kHeaderSize + i]) << (8 * i);
  return std::string(found->name) + ", size " + std::to_string(static_cast<int64_t>(size));
}

void setup(CLI::App& app, int& exitCode) {
  CLI::App* lzma = app.add_subcommand("lzma", "Compress, decompress or identify LZMA files");
  lzma->require_subcommand(1);
  auto options = std::make_shared<Options>();

  CLI::App* compressCommand =
      lzma->add_subcommand("compress", "Compress IN into OUT (file profile unless --memory)");
  CLI::App* decompressCommand =
      lzma->add_subcommand("decompress", "Decompress IN into OUT (either profile, as its header says)");
  for (CLI::App* sub : {compressCommand, decompressCommand}) {
    sub->add_option("IN", options->in, "Input file")->required();
    sub->add_option("OUT", options->out, "Output file")->required();
  }
  compressCommand->add_flag("--memory", options->memory,
                            "Use the in-memory profile of SevenZipHelper (8 MiB dictionary), as scripts need");
  compressCommand->callback([options, &exitCode] { guarded(exitCode, [&] { compress(*options); }); });
  decompressCommand->callback([options, &exitCode] { guarded(exitCode, [&] { decompress(*options); }); });

  CLI::App* test = lzma->add_subcommand("test", "Print the profile and size of FILE, or \"not compressed\"");
  test->add_option("FILE", options->in, "File to identify")->required();
  test->callback([options, &exitCode] {
    guarded(exitCode, [&] { std::printf("%s\n", describe(options->in).c_str()); });
  });
}

// Its constructor runs during static initialization, so the command is known before main builds
// the parser.
const gh::app::CommandRegistrar registrar("lzma", &setup);

}  // namespace
