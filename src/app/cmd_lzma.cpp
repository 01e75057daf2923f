// `gamehost lzma`: compress, decompress and identify LZMA files in either
// profile (file profile by default, the scripts' in-memory one with --memory).
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "app/commands.h"
#include "boot/LZMA.h"
#include "boot/SevenZipHelper.h"
#include "platform/WholeFile.h"

namespace {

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
    exitCode = 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gamehost: %s\n", e.what());
    exitCode = 1;
  }
}

// One line naming the profile and the declared size, or "not compressed".
std::string describe(const std::string& path) {
  namespace lz = gh::lzma;
  const gh::Bytes head = gh::readFileHead(path, lz::kHeaderSize + lz::kSizeFieldSize);
  const char* profile = lz::startsWithHeader(head, lz::kMemoryProfile) ? "memory profile"
                        : lz::startsWithHeader(head, lz::kFileProfile) ? "file profile"
                                                                       : nullptr;
  if (!profile) return "not compressed";
  if (head.size() < lz::kHeaderSize + lz::kSizeFieldSize) throw std::runtime_error(lz::text::kCantRead);
  uint64_t size = 0;
  for (size_t i = 0; i < lz::kSizeFieldSize; ++i) size |= static_cast<uint64_t>(head[lz::kHeaderSize + i]) << (8 * i);
  return std::string(profile) + ", size " + std::to_string(static_cast<int64_t>(size));
}

void setup(CLI::App& app, int& exitCode) {
  CLI::App* lzma = app.add_subcommand("lzma", "Compress, decompress or identify LZMA files");
  lzma->require_subcommand(1);
  auto options = std::make_shared<Options>();

  CLI::App* compress = lzma->add_subcommand("compress", "Compress IN into OUT (file profile unless --memory)");
  CLI::App* decompress = lzma->add_subcommand("decompress", "Decompress IN into OUT");
  for (CLI::App* sub : {compress, decompress}) {
    sub->add_option("IN", options->in, "Input file")->required();
    sub->add_option("OUT", options->out, "Output file")->required();
    sub->add_flag("--memory", options->memory, "Use the in-memory profile of SevenZipHelper (8 MiB dictionary)");
  }
  compress->callback([options, &exitCode] {
    guarded(exitCode, [&] {
      if (options->memory)
        gh::lzma::compressFile(options->in, options->out, gh::lzma::kMemoryProfile);
      else
        LZMA::CompressFileLZMA(options->in, options->out);
    });
  });
  decompress->callback([options, &exitCode] {
    guarded(exitCode, [&] {
      if (options->memory)
        gh::lzma::decompressFile(options->in, options->out, gh::lzma::kMemoryProfile);
      else
        LZMA::DecompressFileLZMA(options->in, options->out);
    });
  });

  CLI::App* test = lzma->add_subcommand("test", "Print the profile and size of FILE, or \"not compressed\"");
  test->add_option("FILE", options->in, "File to identify")->required();
  test->callback([options, &exitCode] {
    guarded(exitCode, [&] { std::printf("%s\n", describe(options->in).c_str()); });
  });
}

const gh::app::CommandRegistrar registrar("lzma", &setup);

}  // namespace
