// A fresh directory under the system's temporary folder, removed with
// everything in it when the test is done (also when it fails).
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace gh::test {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "gh-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("TempDir: mkdtemp failed for " + pattern);
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The path of `relative` inside the directory; `dir / "x"` says the same.
  std::string file(const std::string& relative) const { return (path_ / relative).string(); }
  std::string operator/(const std::string& relative) const { return file(relative); }

 private:
  std::filesystem::path path_;
};

}  // namespace gh::test
