// `gamehost bundle FILE [--json] [--extract DIR]`: looks inside an asset
// bundle: its container header, members, serialized files, objects and
// textures, as a summary or one JSON document, optionally written out as
// files. LZMA goes through the same hooks the decode worker uses.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>

#include "app/commands.h"
#include "decode/BundleInspector.h"
#include "decode/DecodeError.h"
#include "decode/SevenZipHooks.h"

namespace {

struct Options {
  std::string file;
  bool json = false;
  std::string extractDir;
};

int run(const Options& options) {
  US::installSevenZipHooks();
  std::unique_ptr<US::BundleInspection> inspection;
  try {
    inspection = std::make_unique<US::BundleInspection>(options.file);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gamehost: bundle %s: %s\n", options.file.c_str(), US::failureReport(e).c_str());
    return 1;
  }
  // Made before anything is printed: a directory that cannot be made is
  // the whole answer, not a line after the summary.
  if (!options.extractDir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(options.extractDir, ec);
    if (ec) {
      std::fprintf(stderr, "gamehost: bundle %s: cannot make the directory %s: %s\n", options.file.c_str(),
                   options.extractDir.c_str(), ec.message().c_str());
      return 1;
    }
  }
  try {
    if (options.json) {
      std::cout << US::toJson(*inspection).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
                << "\n";
    } else {
      US::writeSummary(*inspection, std::cout);
    }
    if (!options.extractDir.empty()) {
      const US::Extraction extraction = US::extract(*inspection, options.extractDir);
      for (const std::string& warning : extraction.warnings) std::fprintf(stderr, "gamehost: %s\n", warning.c_str());
      // The JSON document stays alone on standard output.
      std::FILE* notes = options.json ? stderr : stdout;
      std::fflush(stdout);
      std::fprintf(notes, "%s%zu file(s) written under %s\n", options.json ? "gamehost: " : "\n",
                   extraction.written.size(), options.extractDir.c_str());
    }
  } catch (const std::exception& e) {
    std::cout.flush();
    std::fprintf(stderr, "gamehost: bundle %s: %s\n", options.file.c_str(), US::failureReport(e).c_str());
    return 1;
  }
  std::cout.flush();
  return 0;
}

void setup(CLI::App& app, int& exitCode) {
  CLI::App* bundle = app.add_subcommand("bundle", "Show the members, objects and textures of an asset bundle");
  auto options = std::make_shared<Options>();
  bundle->add_option("FILE", options->file, "Bundle file (a \".lz4\" name is unwrapped first)")->required();
  bundle->add_flag("--json", options->json, "Print one JSON document instead of the summary");
  bundle->add_option("--extract", options->extractDir,
                     "Write the members, and each texture's pixels as .raw (and .png), under DIR")
      ->type_name("DIR");
  bundle->callback([options, &exitCode] { exitCode = run(*options); });
}

const gh::app::CommandRegistrar registrar("bundle", &setup);

}  // namespace
