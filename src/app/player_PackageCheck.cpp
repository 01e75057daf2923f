/*
 * Tests a path in steps: file type, size, whether libzip can open it, and last a scan of the entry
 * names that stops at the first one under assets/.
 */
#include "app/player_PackageCheck.h"

#include <zip.h>

#include <filesystem>
#include <memory>
#include <string_view>

namespace gh::app {

namespace {

struct ZipCloser {
  // Closes the archive without writing anything back.
  void operator()(zip_t* zip) const { zip_discard(zip); }
};

std::string zipError(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  // The text belongs to the error object, so it is copied before zip_error_fini frees it.
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

}  // namespace

std::optional<std::string> packageProblem(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return "no package file at " + path;
  // libzip opens an empty file as an empty archive; a package never is one.
  if (std::filesystem::file_size(path, ec) == 0) return path + " is not a zip file (it is empty)";
  int code = 0;
  std::unique_ptr<zip_t, ZipCloser> zip(zip_open(path.c_str(), ZIP_RDONLY, &code));
  if (!zip) {
    if (code == ZIP_ER_NOZIP) return path + " is not a zip file";
    return "cannot open " + path + ": " + zipError(code);
  }
  const zip_int64_t entries = zip_get_num_entries(zip.get(), 0);
  for (zip_int64_t i = 0; i < entries; ++i) {
    const char* name = zip_get_name(zip.get(), static_cast<zip_uint64_t>(i), 0);
    // A zip need not list the folder as an entry of its own; one file below it is enough.
    if (name && std::string_view(name).starts_with("assets/")) return std::nullopt;
  }
  return path + " has no assets/ folder (zip the folder that holds assets/, not what is inside it)";
}

}  // namespace gh::app
